import { describe, expect, it } from 'vitest';
import type { LauncherSettings, ServerProfile } from '../src/bridge/records';
import { translator } from '../src/i18n';
import { normalizeSystemMemory, sliderFill, sliderMax, sliderPosition, sliderScale, sliderScaleValues, sliderValue } from '../src/lib/memory';
import { presenceActivity, type PresenceInput } from '../src/lib/presence';
import { privilegeRows } from '../src/lib/profile';
import { CARD_GRADIENTS, cardBackground, featureList, joinAddress, onlineLabel, withJoinOnStart } from '../src/lib/servers';
import { fitScale } from '../src/screens/main/FittedTitle';

const ru = translator('ru');
const en = translator('en');
const entry = (over: Partial<ServerProfile> = {}): ServerProfile => ({
  name: 'magic',
  onlineHost: 'mc.example',
  onlinePort: '25565',
  ...over,
});

describe('online label', () => {
  it.each<[string, Partial<ServerProfile>, string | null]>([
    ['no host', { onlineHost: '  ' }, null],
    ['no port', { onlinePort: '' }, null],
    ['offline', { online: false, playersOnline: 3, playersMax: 10 }, 'Оффлайн'],
    ['online unknown to be online', { online: null }, 'Оффлайн'],
    ['online without counts', { online: true }, 'Онлайн уточняется'],
    ['online with a negative count', { online: true, playersOnline: -1, playersMax: 10 }, 'Онлайн уточняется'],
    ['online 0/0', { online: true, playersOnline: 0, playersMax: 0 }, '0/0 игроков в сети'],
    ['online 12/100', { online: true, playersOnline: 12, playersMax: 100 }, '12/100 игроков в сети'],
    ['snake_case counts', { online: true, players_online: 5, players_max: 50 }, '5/50 игроков в сети'],
  ])('%s', (_, over, text) => {
    expect(onlineLabel(entry(over), ru)?.text ?? null).toBe(text);
  });
});

describe('where Play takes the player', () => {
  const settings = (joinOnStartOff: string[]) => ({ joinOnStartOff }) as LauncherSettings;
  it.each<[string, Partial<ServerProfile>, string[], string | null]>([
    ['the entry\'s server', {}, [], 'mc.example:25565'],
    ['the default port', { onlinePort: null }, [], 'mc.example:25565'],
    ['an IPv6 server in brackets', { onlineHost: '2001:db8::1', onlinePort: '25570' }, [], '[2001:db8::1]:25570'],
    ['an IPv4-mapped IPv6 server', { onlineHost: '::ffff:10.0.0.5', onlinePort: '1' }, [], '[::ffff:10.0.0.5]:1'],
    ['joining turned off for this server', {}, ['magic'], null],
    ['joining turned off for another server', {}, ['vanilla'], 'mc.example:25565'],
    ['no server', { onlineHost: ' ' }, [], null],
    ['an option for a host', { onlineHost: '-Dx=y' }, [], null],
    ['a host with a space', { onlineHost: 'mc example' }, [], null],
    ['port 0', { onlinePort: '0' }, [], null],
    ['port 70000', { onlinePort: '70000' }, [], null],
    ['a short IPv6 address', { onlineHost: '2001:db8:1' }, [], null],
    ['two gaps in an IPv6 address', { onlineHost: '2001:db8::1::2' }, [], null],
    ['an IPv6 zone index', { onlineHost: 'fe80::1%eth0' }, [], null],
    ['a host ending in a dot', { onlineHost: 'mc.example.' }, [], null],
    ['a very long host', { onlineHost: `${'a'.repeat(60)}.`.repeat(5) + 'example' }, [], null],
  ])('%s', (_, over, off, expected) => {
    expect(joinAddress(entry(over), settings(off))).toBe(expected);
  });

  it('keeps the other servers\' choices when one is switched', () => {
    const base = settings(['vanilla']);
    const off = withJoinOnStart(base, entry(), false);
    expect(off.joinOnStartOff).toEqual(['vanilla', 'magic']);
    expect(withJoinOnStart(off, entry(), true).joinOnStartOff).toEqual(['vanilla']);
    expect(withJoinOnStart(off, entry(), false).joinOnStartOff).toEqual(['vanilla', 'magic']);
  });
});

describe('card background', () => {
  it('uses the shipped picture for Cobblemon in any letter case, even with an image', () => {
    const bg = cardBackground(entry({ serverName: 'Pixel COBBLEMON', imageUrl: 'https://img/x.png' }), 0);
    expect(bg).toContain('rgba(12, 7, 28, 0.12)');
    expect(bg).not.toContain('https://img/x.png');
  });

  it('falls back to the name when there is no server name', () => {
    expect(cardBackground(entry({ name: 'cobblemon-s1' }), 2)).not.toBe(CARD_GRADIENTS[2]);
  });

  it('puts the overlay over the entry image', () => {
    expect(cardBackground(entry({ imageUrl: 'https://img/x.png' }), 1)).toMatch(
      /^linear-gradient\(0deg, .+\), linear-gradient\(135deg, rgba\(12, 7, 28, 0\.12\), rgba\(10, 7, 28, 0\.56\)\), url\("https:\/\/img\/x\.png"\)/,
    );
  });

  it.each([0, 1, 2, 3, 4, 7])('cycles the four gradients (position %i)', (i) => {
    expect(cardBackground(entry(), i)).toBe(CARD_GRADIENTS[i % 4]);
  });
});

describe('feature list', () => {
  it.each<[string | null, string[]]>([
    ['Magic. Tech! Quests? Trade • More • Extra', ['Magic', 'Tech', 'Quests', 'Trade']],
    ['  One.  . Two  ', ['One', 'Two']],
  ])('%j', (description, features) => {
    expect(featureList(entry({ description }), en)).toEqual(features);
  });

  it.each([null, '', ' . ! '])('falls back to the four standard features for %j', (description) => {
    expect(featureList(entry({ description }), en)).toEqual([
      'Develop magic and technology',
      'Explore unique open worlds',
      'Play on a modern, stable build',
      'Get fast access to updates',
    ]);
  });
});

describe('memory slider', () => {
  it.each<[unknown, number]>([
    [16000, 15872],
    [1500, 2048],
    [8192, 8192],
    [0, 8192],
    [-5, 8192],
    [Number.NaN, 8192],
    ['4096', 8192],
    [null, 8192],
  ])('system memory answer %j gives %i', (answer, expected) => {
    expect(normalizeSystemMemory(answer)).toBe(expected);
  });

  it('caps the shown value at the maximum and defaults to 4096', () => {
    expect(sliderValue(12000, sliderMax(8192))).toBe(8192);
    expect(sliderValue(undefined, 8192)).toBe(4096);
    expect(sliderFill(4096, 8192)).toBe(43);
    expect(sliderFill(1024, 1024)).toBe(0);
  });

  // The marks spread over the slider's own range (1024 to the maximum), so
  // each one sits where the thumb stands at its value.
  it.each<[number, string, string[]]>([
    [8192, 'ru', ['1 ГБ', '2 ГБ', '3 ГБ', '4 ГБ', '5 ГБ', '6 ГБ', '7 ГБ', '8 ГБ']],
    [8192, 'en', ['1 GB', '2 GB', '3 GB', '4 GB', '5 GB', '6 GB', '7 GB', '8 GB']],
    [15872, 'ru', ['1 ГБ', '3 ГБ', '5 ГБ', '7 ГБ', '9 ГБ', '11 ГБ', '13 ГБ', '16 ГБ']],
    [2048, 'en', ['1 GB', '1 GB', '1 GB', '1 GB', '2 GB', '2 GB', '2 GB', '2 GB']],
  ])('scale for a maximum of %i (%s)', (max, lang, labels) => {
    expect(sliderScale(max, lang)).toEqual(labels);
  });

  it.each<[number, number, number]>([
    [1024, 8192, 0],
    [8192, 8192, 1],
    [4608, 8192, 0.5],
    [12000, 8192, 1],
    [1024, 1024, 0],
  ])('puts the thumb for %i of %i at %d of the track', (value, max, position) => {
    expect(sliderPosition(value, max)).toBeCloseTo(position);
  });

  it('puts every mark on an evenly spread position of the track', () => {
    const values = sliderScaleValues(15872);
    expect(values).toHaveLength(8);
    values.forEach((v, i) => expect(sliderPosition(v, 15872)).toBeCloseTo(i / 7));
  });
});

describe('fitted title', () => {
  it.each([
    [400, 300, 1],
    [400, 500, 0.8],
    [400, 1000, 0.7],
    [400, 0, 1],
  ])('box %i, text %i → scale %f', (box, text, scale) => {
    expect(fitScale(box, text)).toBeCloseTo(scale, 5);
  });
});

describe('Discord presence', () => {
  const base: PresenceInput = {
    hasSession: true,
    isLaunching: false,
    page: 'main',
    profile: { nickname: 'Steve' },
    selectedProfile: { name: 'magic', serverName: 'Magic Tech' },
  };
  it.each<[string, Partial<PresenceInput>, { details: string; state: string | null }]>([
    ['signed out, whatever the page', { hasSession: false, page: 'settings', isLaunching: true }, { details: 'On the login screen', state: 'Waiting for sign in' }],
    ['launching beats the page', { isLaunching: true, page: 'mods' }, { details: 'Launching Minecraft', state: null }],
    ['settings with a nickname', { page: 'settings' }, { details: 'Configuring launcher', state: 'Account: Steve' }],
    ['settings without a nickname', { page: 'settings', profile: null }, { details: 'Configuring launcher', state: 'System settings' }],
    ['profile with a nickname', { page: 'profile' }, { details: 'Viewing profile', state: 'Player: Steve' }],
    ['profile without a nickname', { page: 'profile', profile: {} }, { details: 'Viewing profile', state: 'Account overview' }],
    ['mods with a server name', { page: 'mods' }, { details: 'Selecting mods', state: 'Magic Tech' }],
    ['mods with only a name', { page: 'mods', selectedProfile: { name: 'magic' } }, { details: 'Selecting mods', state: 'magic' }],
    ['mods without a selection', { page: 'mods', selectedProfile: null }, { details: 'Selecting mods', state: 'Build setup' }],
    ['main page', {}, { details: 'In vellora.example launcher', state: 'Choosing a build' }],
  ])('%s', (_, over, expected) => {
    expect(presenceActivity({ ...base, ...over }, en)).toEqual(expected);
  });
});

describe('privileges', () => {
  it('lists each purchased role with its fallbacks', () => {
    const rows = privilegeRows(
      {
        roleName: 'VIP',
        donateRoles: [
          { role_title: 'Legend', server_name: 'Magic', expires_at: '2030-01-01' },
          { role_title: 5, server_name: '', server_id: 3, expires_at: '' },
          { server_id: null },
          'garbage',
        ],
      },
      null,
      en,
    );
    expect(rows).toEqual([
      { role: 'Legend', server: 'Magic', expiry: '2030-01-01' },
      { role: 'Player', server: 'Server #3', expiry: 'No expiry' },
      { role: 'Player', server: 'Server #-', expiry: 'No expiry' },
      { role: 'Player', server: 'Server #-', expiry: 'No expiry' },
    ]);
  });

  it('shows one empty row without roles', () => {
    expect(privilegeRows({ roleName: 'VIP', donateRoles: null }, { name: 'm', serverName: 'Magic' }, en)).toEqual([
      { role: 'VIP', server: 'Magic', expiry: 'No active privileges found' },
    ]);
    expect(privilegeRows(null, null, en)).toEqual([{ role: 'Player', server: 'Main server', expiry: 'No active privileges found' }]);
  });
});
