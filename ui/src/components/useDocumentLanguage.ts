import { useEffect } from 'preact/hooks';
import { resolveLanguage } from '../i18n';

/** Keeps <html lang> in step with the texts shown, for screen readers and hyphenation. */
export function useDocumentLanguage(language: string | null | undefined) {
  const lang = resolveLanguage(language);
  useEffect(() => {
    document.documentElement.lang = lang;
  }, [lang]);
}
