// The UI's scale: the keys that change it, and the layout at the largest
// scale in every language, in a window grown by the same factor as the
// desktop program grows it.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { SETTINGS, calls, openApp, screenshot, signedInCommands, signedOutCommands, useBrowser } from './harness.mjs';

const BASE = { width: 1080, height: 680 };
const app = useBrowser({ width: BASE.width * 1.5, height: BASE.height * 1.5 });

/**
 * What does not fit: scroll overflow of the page, text wider than its box
 * (unless the box ends it in an ellipsis), and controls outside the window
 * that no scrolling container holds.
 */
function overflow(page) {
  return page.evaluate(() => {
    const found = [];
    const root = document.scrollingElement;
    if (root.scrollWidth > innerWidth || root.scrollHeight > innerHeight) {
      found.push(`page scrolls: ${root.scrollWidth}x${root.scrollHeight} in ${innerWidth}x${innerHeight}`);
    }
    const name = (el) => `${el.tagName.toLowerCase()}.${el.className} "${(el.innerText || el.getAttribute('aria-label') || '').trim().slice(0, 40)}"`;
    const scrolls = (el) => {
      for (let p = el.parentElement; p; p = p.parentElement) {
        const style = getComputedStyle(p);
        if (/(auto|scroll)/.test(style.overflowY + style.overflowX) && p !== document.documentElement && p !== document.body) return true;
      }
      return false;
    };
    for (const el of document.querySelectorAll('body *')) {
      const r = el.getBoundingClientRect();
      // Text only for screen readers (.sr-only) is clipped to a pixel on purpose.
      if (r.width === 0 || r.height === 0 || getComputedStyle(el).visibility === 'hidden' || el.closest('.sr-only')) continue;
      const hasText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
      const style = getComputedStyle(el);
      if (hasText && el.scrollWidth > el.clientWidth + 1 && style.textOverflow !== 'ellipsis' && style.display !== 'inline') {
        found.push(`text wider than its box: ${name(el)} ${el.scrollWidth} > ${el.clientWidth}`);
      }
      if (el.matches('button, a, input, [role="tab"], h1, h2') && !scrolls(el) &&
          (r.left < -1 || r.top < -1 || r.right > innerWidth + 1 || r.bottom > innerHeight + 1)) {
        found.push(`outside the window: ${name(el)} at ${Math.round(r.left)},${Math.round(r.top)}-${Math.round(r.right)},${Math.round(r.bottom)}`);
      }
    }
    return found;
  });
}

const SCREENS = {
  'sign-in': { commands: signedOutCommands, ready: (page) => page.getByTestId('auth-screen').waitFor() },
  main: { commands: signedInCommands, ready: (page) => page.getByTestId('main-screen').waitFor() },
  settings: {
    commands: signedInCommands,
    ready: async (page, labels) => {
      await page.getByRole('button', { name: labels.settings, exact: true }).click();
      await page.getByTestId('settings-page').waitFor();
    },
  },
};

describe('layout at 150 %', () => {
  for (const [language, labels] of [['ru', { settings: 'Настройки' }], ['uk', { settings: 'Налаштування' }], ['en', { settings: 'Settings' }]]) {
    for (const [screen, { commands, ready }] of Object.entries(SCREENS)) {
      it(`holds on ${screen} (${language})`, async () => {
        const page = await openApp(app.browser, app.url, { commands: commands({ ...SETTINGS, language, uiScale: 150 }) });
        await ready(page, labels);
        assert.equal(await page.evaluate(() => document.documentElement.style.zoom), '1.5');
        await screenshot(page, `scale-150-${screen}-${language}`);
        assert.deepEqual(await overflow(page), []);
        await page.close();
      });
    }
  }
});

describe('scale keys', () => {
  it('step by 10 % between 80 and 150, go back to 100 on Ctrl+0 and save each change', async () => {
    const page = await openApp(app.browser, app.url, { commands: signedInCommands({ ...SETTINGS, uiScale: 140 }) });
    await page.getByTestId('main-screen').waitFor();
    const zoom = () => page.evaluate(() => document.documentElement.style.zoom);
    assert.equal(await zoom(), '1.4');
    const saved = async () => (await calls(page)).filter((c) => c.command === 'save_settings').map((c) => c.args.settings.uiScale);
    const steps = [
      // key, scale afterwards ('' is no zoom at all)
      ['Control+Equal', '1.5'],
      ['Control+NumpadAdd', '1.5'],  // at the top already: nothing saved
      ['Control+0', ''],
      ['Control+Minus', '0.9'],
      ['Control+NumpadSubtract', '0.8'],
      ['Control+Minus', '0.8'],  // at the bottom already
      ['Control+Numpad0', ''],
    ];
    for (const [key, after] of steps) {
      await page.keyboard.press(key);
      await page.waitForFunction((z) => document.documentElement.style.zoom === z, after);
    }
    assert.deepEqual(await saved(), [150, 100, 90, 80, 100]);
    await page.close();
  });

  it('change the scale on the settings page without losing its other edits', async () => {
    const page = await openApp(app.browser, app.url, { commands: signedInCommands() });
    await page.getByTestId('main-screen').waitFor();
    await page.getByRole('button', { name: 'Настройки', exact: true }).click();
    await page.getByRole('button', { name: 'English' }).click();
    await page.keyboard.press('Control+Equal');
    await page.getByTestId('ui-scale').filter({ hasText: '110 %' }).waitFor();
    await page.getByRole('button', { name: 'Larger' }).click();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('button', { name: 'Start game' }).waitFor();
    const saved = (await calls(page)).filter((c) => c.command === 'save_settings').map((c) => c.args.settings);
    assert.deepEqual(saved, [{ ...SETTINGS, uiScale: 110 }, { ...SETTINGS, language: 'en', uiScale: 120 }]);
    assert.equal(await page.evaluate(() => document.documentElement.style.zoom), '1.2');
    await page.close();
  });
});
