// Screen-reader names of icon-only controls. They have no visible text, so
// they live apart from the visible string tables.
import { resolveLanguage } from '.';

export interface ChromeLabels {
  minimize: string;
  close: string;
  telegram: string;
  discord: string;
  closeDialog: string;
  servers: string;
  code: string;
  dismiss: string;
  /** Said when the player picks a server: "<this>: <server>". */
  selectedServer: string;
}

const CHROME: Record<'ru' | 'uk' | 'en', ChromeLabels> = {
  ru: { minimize: 'Свернуть', close: 'Закрыть', telegram: 'Telegram', discord: 'Discord', closeDialog: 'Закрыть окно', servers: 'Серверы', code: 'Код подтверждения', dismiss: 'Скрыть сообщение', selectedServer: 'Выбран сервер' },
  uk: { minimize: 'Згорнути', close: 'Закрити', telegram: 'Telegram', discord: 'Discord', closeDialog: 'Закрити вікно', servers: 'Сервери', code: 'Код підтвердження', dismiss: 'Приховати повідомлення', selectedServer: 'Вибрано сервер' },
  en: { minimize: 'Minimize', close: 'Close', telegram: 'Telegram', discord: 'Discord', closeDialog: 'Close dialog', servers: 'Servers', code: 'Verification code', dismiss: 'Dismiss message', selectedServer: 'Selected server' },
};

export function chromeLabels(language: string | null | undefined): ChromeLabels {
  return CHROME[resolveLanguage(language)];
}
