// Text contrast measured on the rendered page, where text lies over the
// sign-in artwork, the server cards' art and gradients and the translucent
// panels: axe only judges text over solid colours.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ASSEMBLIES, NEWS, SETTINGS, lowContrastText, openApp, showRegister, signedInCommands, signedOutCommands, useBrowser } from './harness.mjs';

const app = useBrowser();

const selectCard = (index) => async (page) => {
  await page.getByTestId('server-card').nth(index).click();
  await page.locator('[data-testid="server-card"][aria-current="true"]').and(page.getByTestId('server-card').nth(index)).waitFor();
};

// A light picture, as a winter news image or a snowy server banner can be:
// the worst the shades over pictures have to stand up to.
const LIGHT_PICTURE = `data:image/svg+xml,${encodeURIComponent(
  '<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><defs><linearGradient id="g" x2="1" y2="1">'
  + '<stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#cfe3ff"/></linearGradient></defs>'
  + '<rect width="400" height="200" fill="url(#g)"/></svg>')}`;

const withPictures = (settings) => ({
  ...signedInCommands(settings),
  fetch_news: { result: NEWS.map((item) => ({ ...item, images: [LIGHT_PICTURE] })) },
  fetch_assemblies: { result: ASSEMBLIES.map((entry) => ({ ...entry, imageUrl: LIGHT_PICTURE })) },
});

const SCREENS = [
  { name: 'sign-in', start: signedOutCommands, ready: 'auth-screen' },
  { name: 'register', start: signedOutCommands, ready: 'auth-screen', open: showRegister },
  // Each server card has its own art or gradient; the selected one is drawn differently.
  { name: 'main, first server', start: signedInCommands, ready: 'main-screen' },
  { name: 'main, art card selected', start: signedInCommands, ready: 'main-screen', open: selectCard(1) },
  { name: 'main, plain card selected', start: signedInCommands, ready: 'main-screen', open: selectCard(2) },
  { name: 'main, light pictures', start: withPictures, ready: 'main-screen' },
];

for (const lang of ['ru', 'uk', 'en']) {
  describe(`text contrast in ${lang}`, () => {
    for (const screen of SCREENS) {
      it(screen.name, async () => {
        const page = await openApp(app.browser, app.url, { commands: screen.start({ ...SETTINGS, language: lang }) });
        await page.getByTestId(screen.ready).waitFor();
        await screen.open?.(page);
        await page.evaluate(() => document.fonts.ready);
        const failing = await lowContrastText(page);
        assert.deepEqual(failing, [], `${screen.name} (${lang}):\n${failing.join('\n')}`);
        await page.close();
      });
    }
  });
}
