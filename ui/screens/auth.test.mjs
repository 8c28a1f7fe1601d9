import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
  ASSEMBLIES, NEWS, PROFILE, SESSION, SETTINGS,
  commandNames, calls, openApp, screenshot, signedInCommands, signedOutCommands, useBrowser } from './harness.mjs';

const app = useBrowser();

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

  it('goes straight to the main screen with a remembered session', async () => {
    const page = await openApp(app.browser, app.url, { commands: signedInCommands() });
    await page.getByTestId('main-screen').waitFor();
    assert.equal(await page.getByTestId('auth-screen').count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Начать играть' }).isEnabled(), true);
    await screenshot(page, 'boot-main');
    await page.close();
  });

  it('falls back to sign-in when one boot call fails, even with a remembered session', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: { ...signedInCommands(), fetch_news: { error: 'news service unavailable' } },
    });
    await page.getByTestId('auth-screen').waitFor();
    assert.equal(await page.getByTestId('main-screen').count(), 0);
    await page.close();
  });
});

describe('sign-in with a second factor', () => {
  const loginSteps = [
    { error: 'TOTP_REQUIRED' },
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
    await code.pressSequentially('6789');
    assert.equal(await code.inputValue(), '123456');
    await screenshot(page, 'totp-dialog');

    await confirm.click();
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

  it('shows a notice, marks the password field and keeps the dialog closed for an ordinary refusal', async () => {
    const page = await openApp(app.browser, app.url, {
      commands: { ...signedOutCommands(), login: { error: 'Invalid password' } },
    });
    await page.getByTestId('auth-screen').waitFor();
    await page.getByPlaceholder('Введите логин').fill('steve');
    await page.getByPlaceholder('Введите пароль').fill('nope');
    await page.getByRole('button', { name: 'Войти', exact: true }).click();
    await page.getByTestId('notice').filter({ hasText: 'Invalid password' }).waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await page.getByPlaceholder('Введите пароль').getAttribute('aria-invalid'), 'true');
    assert.equal(await page.getByPlaceholder('Введите логин').getAttribute('aria-invalid'), null);
    await page.close();
  });
});
