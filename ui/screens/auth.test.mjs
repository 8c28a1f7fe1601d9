import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
  ASSEMBLIES, NEWS, PROFILE, SESSION, SETTINGS,
  commandNames, calls, openApp, screenshot, signedInCommands, signedOutCommands, useBrowser } from './harness.mjs';

const app = useBrowser();

/** The sign-in screen after a press of Войти that the bridge answers with `login` (an error). */
async function refusedSignIn(login) {
  const page = await openApp(app.browser, app.url, { commands: { ...signedOutCommands(), login } });
  await page.getByTestId('auth-screen').waitFor();
  await page.getByPlaceholder('Введите логин').fill('steve');
  await page.getByPlaceholder('Введите пароль').fill('nope');
  await page.getByRole('button', { name: 'Войти', exact: true }).click();
  return page;
}

describe('boot', () => {
  it('shows sign-in when nothing is remembered', async () => {
    const page = await openApp(app.browser, app.url, { commands: signedOutCommands() });
    await page.getByTestId('auth-screen').waitFor();
    assert.equal(await page.getByPlaceholder('Введите логин').isVisible(), true);
    assert.equal(await page.getByRole('button', { name: 'Войти', exact: true }).isVisible(), true);
    assert.equal(await page.getByTestId('main-screen').count(), 0);
    const names = await commandNames(page);
    assert.equal(names[0], 'clear_launcher_progress');
    for (const c of ['restore_session', 'load_settings', 'fetch_news', 'fetch_assemblies']) assert.ok(names.includes(c), c);
    await screenshot(page, 'boot-sign-in');
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  it('offers the language before sign-in and keeps the choice', async () => {
    const page = await openApp(app.browser, app.url, { commands: signedOutCommands() });
    await page.getByTestId('auth-screen').waitFor();
    const languages = page.getByTestId('auth-languages');
    assert.equal(await languages.getByRole('button', { name: 'Русский' }).getAttribute('aria-pressed'), 'true');
    await languages.getByRole('button', { name: 'English' }).click();
    await page.getByTestId('login-form').getByRole('button', { name: 'Sign in', exact: true }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    assert.equal(await languages.getByRole('button', { name: 'English' }).getAttribute('aria-pressed'), 'true');
    const saved = (await calls(page)).filter((c) => c.command === 'save_settings').map((c) => c.args.settings.language);
    assert.deepEqual(saved, ['en']);
    await screenshot(page, 'sign-in-language-en');
    await page.close();
  });

  it('goes straight to the main screen with a remembered session', async () => {
    const page = await openApp(app.browser, app.url, { commands: signedInCommands() });
    await page.getByTestId('main-screen').waitFor();
    assert.equal(await page.getByTestId('auth-screen').count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Начать играть' }).isEnabled(), true);
    await screenshot(page, 'boot-main');
    await page.close();
  });

  it('keeps a remembered player on the main page when only the news service is down', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: { ...signedInCommands(), fetch_news: { error: 'news service unavailable' } },
    });
    await page.getByTestId('main-screen').waitFor();
    assert.equal(await page.getByTestId('news-card').count(), 0, 'a news failure only hides the news');
    assert.equal(await page.getByRole('button', { name: 'Начать играть' }).isEnabled(), true);
    await page.close();
  });

  it('says why a failed start-up stopped and retries it', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: {
        ...signedInCommands(),
        restore_session: [{ error: 'request failed for http://127.0.0.1:9/me', kind: 'network.unreachable' }, { result: { session: SESSION, profile: PROFILE } }],
      },
    });
    const banner = page.getByTestId('boot-error');
    await banner.waitFor();
    assert.match(await banner.innerText(), /Не удалось загрузить данные лаунчера[\s\S]*Нет связи с сервером/);
    await screenshot(page, 'boot-failed');
    await banner.getByRole('button', { name: 'Повторить' }).click();
    await page.getByTestId('main-screen').waitFor();
    await page.close();
  });
});

describe('forms', () => {
  it('leaves the e-mail check to the account service and shows typed passwords on request', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: { ...signedOutCommands(), register: { error: 'Email is invalid', kind: 'http.status' } },
    });
    await page.getByTestId('auth-screen').waitFor();
    const password = page.getByPlaceholder('Введите пароль');
    await password.fill('hunter2');
    assert.equal(await password.getAttribute('type'), 'password');
    await page.getByRole('button', { name: 'Показать пароль' }).click();
    assert.equal(await password.getAttribute('type'), 'text');
    assert.equal(await page.getByRole('button', { name: 'Скрыть пароль' }).getAttribute('aria-pressed'), 'true');
    await screenshot(page, 'password-shown');

    await page.getByRole('button', { name: 'Перейти к регистрации' }).click();
    await page.getByPlaceholder('Придумайте логин').fill('alex');
    await page.getByPlaceholder('Введите электронную почту').fill('not-an-address');
    await page.getByRole('button', { name: 'Создать аккаунт' }).click();
    // The browser's own check would have stopped the form here, in the system's language.
    await page.getByTestId('notice').filter({ hasText: 'Email is invalid' }).waitFor();
    const sent = (await calls(page)).filter((c) => c.command === 'register').map((c) => c.args.payload.email);
    assert.deepEqual(sent, ['not-an-address']);
    await page.close();
  });
});

describe('error notices', () => {
  it('stay until the player dismisses them', async () => {
    const page = await refusedSignIn({ error: 'login request failed', kind: 'network.unreachable' });
    const notice = page.getByTestId('notice');
    await notice.waitFor();
    await page.waitForTimeout(4000);  // longer than any notice used to last
    assert.equal(await notice.isVisible(), true);
    await notice.getByRole('button', { name: 'Скрыть сообщение' }).click();
    await notice.waitFor({ state: 'detached' });
    await page.close();
  });

  it('keep their message readable beside Copy details and what it did', async () => {
    const page = await refusedSignIn({ error: 'Invalid password', kind: 'auth.bad_credentials' });
    const notice = page.getByTestId('notice');
    await notice.getByRole('button', { name: 'Скопировать подробности' }).click();
    // Copied or not, a word about it shows beside the button.
    await notice.getByTestId('notice-copied').filter({ hasText: /\S/ }).waitFor();
    await screenshot(page, 'notice-copied');
    const box = await notice.boundingBox();
    const message = await notice.locator('.notice-message').boundingBox();
    const { height } = page.viewportSize();
    assert.ok(box.y >= 0 && box.y + box.height <= height, `the notice stays in the window: ${JSON.stringify(box)}`);
    assert.ok(message.width >= box.width / 2, `the message keeps the notice's width: ${message.width} of ${box.width}`);
    await page.close();
  });
});

describe('sign-in with a second factor', () => {
  const loginSteps = [
    { error: 'TOTP_REQUIRED', kind: 'auth.totp_required' },
    { result: { session: SESSION, profile: PROFILE } },
  ];

  it('opens the code dialog without a notice and completes with six digits', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: { ...signedOutCommands(), login: loginSteps },
    });
    await page.getByTestId('auth-screen').waitFor();
    await page.getByPlaceholder('Введите логин').fill('steve');
    await page.getByPlaceholder('Введите пароль').fill('hunter2');
    await page.getByRole('button', { name: 'Войти', exact: true }).click();

    const dialog = page.getByRole('dialog', { name: 'Введите код подтверждения' });
    await dialog.waitFor();
    assert.equal(await page.getByTestId('notice').count(), 0, 'a second-factor demand shows no notice');

    const code = page.getByTestId('totp-code');
    const confirm = dialog.getByRole('button', { name: 'Подтвердить' });
    await code.pressSequentially('12a34-5');
    assert.equal(await code.inputValue(), '12345');
    assert.equal(await confirm.isDisabled(), true, 'five digits cannot be confirmed');
    await screenshot(page, 'totp-dialog');

    // The sixth digit sends the code.
    await code.pressSequentially('6');
    await page.getByTestId('main-screen').waitFor();
    assert.equal(await dialog.count(), 0);

    const logins = (await calls(page)).filter((c) => c.command === 'login').map((c) => c.args.payload);
    assert.deepEqual(logins, [
      { login: 'steve', password: 'hunter2', remember: true },
      { login: 'steve', password: 'hunter2', remember: true, totpCode: '123456' },
    ]);
    await page.getByTestId('notice').filter({ hasText: 'Авторизация успешна' }).waitFor();
    await screenshot(page, 'totp-signed-in');
    await page.close();
  });

  // A pasted code arrives whole, with whatever separates its groups.
  for (const pasted of ['123 456', '123-456', ' 12 34 56 ', '1234567890']) {
    it(`accepts the pasted code ${JSON.stringify(pasted)} and sends it`, async () => {
      const page = await openApp(app.browser, app.url, { commands: { ...signedOutCommands(), login: loginSteps } });
      await page.getByPlaceholder('Введите логин').fill('steve');
      await page.getByPlaceholder('Введите пароль').fill('hunter2');
      await page.getByRole('button', { name: 'Войти', exact: true }).click();
      const code = page.getByTestId('totp-code');
      await code.waitFor();
      await code.focus();
      await page.keyboard.insertText(pasted);
      await page.getByTestId('main-screen').waitFor({ timeout: 5000 });
      const codes = (await calls(page)).filter((c) => c.command === 'login').map((c) => c.args.payload.totpCode ?? null);
      assert.deepEqual(codes, [null, '123456']);
      await page.close();
    });
  }

  it('says so in the dialog when a code is refused, and takes the next one', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: {
        ...signedOutCommands(),
        login: [{ error: 'TOTP_REQUIRED', kind: 'auth.totp_required' }, { delay: 100, error: 'totp code invalid', kind: 'auth.totp_wrong' }, { result: { session: SESSION, profile: PROFILE } }],
      },
    });
    await page.getByPlaceholder('Введите логин').fill('steve');
    await page.getByPlaceholder('Введите пароль').fill('hunter2');
    await page.getByRole('button', { name: 'Войти', exact: true }).click();
    const code = page.getByTestId('totp-code');
    await code.waitFor();
    await code.pressSequentially('111111');
    const error = page.getByTestId('totp-error');
    await error.waitFor();
    assert.equal(await error.innerText(), 'Код не подошёл. Введите новый код из приложения.');
    assert.equal(await error.getAttribute('role'), 'alert');
    assert.equal(await code.inputValue(), '', 'the refused code is cleared');
    assert.equal(await code.evaluate((el) => el === document.activeElement), true);
    await screenshot(page, 'totp-refused');
    await code.pressSequentially('222222');
    await page.getByTestId('main-screen').waitFor();
    await page.close();
  });

  it('shows a notice, marks the login and password fields and keeps the dialog closed for a refused pair', async () => {
    const page = await refusedSignIn({ error: 'Invalid password', kind: 'auth.bad_credentials' });
    await page.getByTestId('notice').filter({ hasText: 'Неверный логин или пароль. Проверьте их и попробуйте ещё раз.' }).waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await page.getByPlaceholder('Введите пароль').getAttribute('aria-invalid'), 'true');
    assert.equal(await page.getByPlaceholder('Введите логин').getAttribute('aria-invalid'), 'true');
    await page.close();
  });
});
