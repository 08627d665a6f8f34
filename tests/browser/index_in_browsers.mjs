// Opens indexes that the built program wrote in headless Chromium and Firefox, follows
// every link, and checks that each opens its own document and shows its name.
//
// Usage: node index_in_browsers.mjs PROGRAM LOCALE_DIR
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { Chromium, Firefox } from './browsers.mjs';

if (process.argv.length !== 4) throw new Error('usage: index_in_browsers.mjs PROGRAM LOCALE_DIR');
const [program, localeDir] = process.argv.slice(2).map((arg) => path.resolve(arg));

// How the program reads names under each locale: the C locale reads them as UTF-8.
const locales = [
  { name: 'C', charset: 'utf-8' },
  { name: 'C.UTF-8', charset: 'utf-8' },
  { name: 'en_US.UTF-8', charset: 'utf-8' },
  { name: 'de_DE.ISO-8859-1', charset: 'latin1' },
];

const utf8 = (text) => Buffer.from(text, 'utf8');
const bytes = (...values) => Buffer.from(values);

// Each folder's names, and the character sets it is read in. Names read as Latin-1
// hold no byte from 0x80 to 0x9F: no page can show those characters, since browsers
// take their references for windows-1252.
const folders = [
  { title: 'an accented name beside a plain one', charsets: ['utf-8'],
    names: [utf8('été.html'), utf8('plain.html')] },
  { title: 'a Latin-1 name beside a plain one', charsets: ['latin1'],
    names: [bytes(0xe9, 0x74, 0xe9, ...utf8('.html')), utf8('plain.html')] },
  { title: 'UTF-8 names and one that is not UTF-8', charsets: ['utf-8', 'latin1'],
    names: [utf8('été.html'), bytes(0xe9, 0x74, 0xe9, ...utf8('.html')), utf8('über.html'),
            utf8('ete.html')] },
  { title: 'CJK and emoji', charsets: ['utf-8'],
    names: [utf8('日本語.html'), utf8('中文 文档.html'), utf8('😀 smile.html'), utf8('한국어.html')] },
  { title: 'leading spaces', charsets: ['utf-8', 'latin1'],
    names: [utf8(' leading.html'), utf8('  leading.html'), utf8('leading.html'), utf8('in  side.html')] },
  { title: 'names Firefox could take for a drive or a scheme', charsets: ['utf-8', 'latin1'],
    names: [utf8('a|b.html'), utf8('b.html'), utf8('c:d.html'), utf8('100%#top?.html')] },
  { title: 'markup names', charsets: ['utf-8', 'latin1'],
    names: [utf8('<img src=x onerror=window.injected=1>.html'),
            utf8('x" onmouseover="window.injected=1.html'), utf8("'><b>bold<b>.html"),
            utf8('<script>window.injected=1<script>.html'), utf8('&amp; &lt;.html')] },
];

// The characters a name shows. The decoder gives U+FFFD for each byte that is not UTF-8
// here, as the program does, since no name holds a longer broken sequence.
function characters(name, charset) {
  if (charset !== 'latin1') return new TextDecoder('utf-8').decode(name);
  if (name.some((byte) => byte >= 0x80 && byte < 0xa0)) throw new Error(`${name}: C1 byte in Latin-1`);
  return String.fromCharCode(...name);
}

// Writes a fresh folder with the program and the documents, runs the program under
// `locale`, and returns what its index should show: document k on line k.
function prepare(folder, locale) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pageindex-browser-'));
  const installed = path.join(dir, 'pageindex');
  fs.copyFileSync(program, installed);
  fs.chmodSync(installed, 0o755);
  const newest = Date.UTC(2009, 2, 5) / 1000;
  const documents = folder.names.map((name, k) => {
    const file = Buffer.concat([Buffer.from(dir + '/'), name]);
    const title = `document ${k}`;
    fs.writeFileSync(file, `<!DOCTYPE html><title>${title}</title><p>${title}</p>\n`);
    fs.utimesSync(file, newest - k * 86400, newest - k * 86400);
    return { title, text: characters(name, locale.charset) };
  });
  const run = spawnSync(installed, [], {
    cwd: dir,
    env: { LOCPATH: localeDir, LC_ALL: locale.name, TZ: 'UTC0' },
    encoding: 'latin1',
  });
  if (run.status !== 0) throw new Error(`pageindex failed under ${locale.name}: ${run.stderr}`);
  const index = fs.readFileSync(path.join(dir, 'pageindex.html'));
  return { dir, index, documents, folder: folder.title, locale: locale.name };
}

const failures = [];
function expect(condition, what) {
  if (!condition) failures.push(what);
}

// Opens the index of `run` in `browser`, checks its elements and links, and follows each.
async function check(browser, run) {
  const where = `${browser.name}, ${run.label}`;
  browser.dialogs.length = 0;
  await browser.open(pathToFileURL(path.join(run.dir, 'pageindex.html')).href);
  const seen = await browser.evaluate(`({
    links: [...document.links].map((a) => ({ href: a.href, text: a.textContent })),
    elements: [...document.querySelectorAll('*')].map((e) => e.localName).join(' '),
    injected: typeof window.injected !== 'undefined',
  })`);
  const wanted = ['html', 'head', 'body', ...run.documents.flatMap(() => ['a', 'br'])].join(' ');
  expect(seen.elements === wanted, `${where}: elements ${seen.elements}`);
  expect(!seen.injected && browser.dialogs.length === 0, `${where}: a name ran a script`);
  expect(seen.links.length === run.documents.length, `${where}: ${seen.links.length} links`);
  for (const [k, link] of seen.links.entries()) {
    const document = run.documents[k];
    if (!document) break;
    expect(link.text === document.text,
           `${where}: link ${k} shows ${JSON.stringify(link.text)}, not ${JSON.stringify(document.text)}`);
    let title = null;
    try {
      await browser.open(link.href);
      title = await browser.evaluate('document.title');
    } catch (error) {
      title = `(${error.message.split('\n')[0]})`;
    }
    expect(title === document.title, `${where}: link ${k} (${link.href}) opens ${title}, not ${document.title}`);
  }
}

const runs = [];
for (const locale of locales) {
  for (const folder of folders) {
    if (folder.charsets.includes(locale.charset)) runs.push(prepare(folder, locale));
  }
}
for (const run of runs) {
  expect(run.index.every((byte) => byte < 0x80), `${run.folder} (${run.locale}): the index is not ASCII`);
}
// A browser sees nothing but the bytes of the index and of the documents, so an index
// that another locale wrote alike for the same folder is opened once.
const distinct = new Map();
for (const run of runs) {
  const key = `${run.folder}\n${run.index.toString('latin1')}`;
  if (!distinct.has(key)) distinct.set(key, { ...run, locales: [] });
  distinct.get(key).locales.push(run.locale);
}
const opened = [...distinct.values()].map((run) => ({ ...run, label: `${run.folder} (${run.locales.join(', ')})` }));

const profiles = fs.mkdtempSync(path.join(os.tmpdir(), 'pageindex-profiles-'));
const browsers = [Chromium, Firefox];
const names = [];
try {
  for (const kind of browsers) {
    const profile = fs.mkdtempSync(path.join(profiles, 'profile-'));
    const browser = await kind.start(profile);
    names.push(browser.name);
    try {
      for (const run of opened) await check(browser, run);
    } finally {
      await browser.stop();
    }
  }
} finally {
  for (const run of runs) fs.rmSync(run.dir, { recursive: true, force: true });
  fs.rmSync(profiles, { recursive: true, force: true });
}

const links = opened.reduce((sum, run) => sum + run.documents.length, 0);
if (failures.length > 0) {
  console.error(failures.join('\n'));
  console.error(`${failures.length} failures`);
  process.exit(1);
}
console.log(`${runs.length} indexes written, ${opened.length} distinct: ${links} links, each followed in ` +
            `${names.join(' and ')}`);
