// The index inside the example page of one web server, as examples/ ships it: the
// server (Debian's package) runs on 127.0.0.1 as this user with the example's
// configuration, its paths and port filled in, over a folder of documents with awkward
// names. Headless Chromium and Firefox ESR open the page: its own title and style stand,
// every link opens its document and shows its name. Then the program runs back to back
// while readers fetch the page: every response must be the whole page.
//
// Usage: node page_on_server.mjs nginx|apache|caddy PROGRAM EXAMPLES_DIR
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { Chromium, Firefox } from '../browser/browsers.mjs';

if (process.argv.length !== 5) throw new Error('usage: page_on_server.mjs nginx|apache|caddy PROGRAM EXAMPLES_DIR');
const [serverName, program, examples] =
    [process.argv[2], ...process.argv.slice(3).map((arg) => path.resolve(arg))];

// The least back-to-back runs, and the least responses that must come back while runs
// go on (runs go on until they have, up to kMaxRuns).
const kRuns = 100;
const kResponses = 300;
const kMaxRuns = 2000;
const kStartMs = 30000;

// Replaces `from` in `text` by `to`, and fails when the example no longer holds it: the
// test then follows the example no more.
function fillIn(text, from, to) {
  if (!text.includes(from)) throw new Error(`the example holds no ${JSON.stringify(from)}`);
  return text.split(from).join(to);
}

// Each server: its example folder, the include the page holds, and how to run it as
// this user in `dir` with the example's site, whose folder is `docs`, on `port`. The
// configuration around the site is what Debian's own holds, cut down to one process
// that writes only in `dir`.
const servers = {
  nginx: {
    include: '<!--#include virtual="pageindex.html" -->',
    site: 'pageindex.conf',
    start(dir, site, docs, port) {
      site = fillIn(site, '/srv/www/docs', docs);
      site = fillIn(site, 'listen 80;', `listen 127.0.0.1:${port};`);
      fs.writeFileSync(path.join(dir, 'site.conf'), site);
      const temporary = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']
          .map((kind) => `${kind}_temp_path ${dir}/${kind};`).join('\n');
      fs.writeFileSync(path.join(dir, 'nginx.conf'), `daemon off;
master_process off;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log;
events {}
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log off;
  ${temporary}
  include ${dir}/site.conf;
}
`);
      return ['/usr/sbin/nginx', ['-p', dir, '-e', `${dir}/error.log`, '-c', `${dir}/nginx.conf`]];
    },
  },
  apache: {
    include: '<!--#include virtual="pageindex.html" -->',
    site: 'pageindex.conf',
    start(dir, site, docs, port) {
      site = fillIn(site, '/srv/www/docs', docs);
      site = fillIn(site, '<VirtualHost *:80>', `<VirtualHost 127.0.0.1:${port}>`);
      fs.writeFileSync(path.join(dir, 'site.conf'), site);
      // The modules that Debian's apache2 enables and that the site uses, and
      // mod_include, which `a2enmod include` adds.
      const modules = ['mpm_event', 'authz_core', 'mime', 'dir', 'include']
          .map((module) => `LoadModule ${module}_module /usr/lib/apache2/modules/mod_${module}.so`).join('\n');
      fs.writeFileSync(path.join(dir, 'apache2.conf'), `ServerRoot ${dir}
DefaultRuntimeDir ${dir}
PidFile ${dir}/apache2.pid
ErrorLog ${dir}/error.log
ServerName 127.0.0.1
Listen 127.0.0.1:${port}
${modules}
TypesConfig /etc/mime.types
Include ${dir}/site.conf
`);
      return ['/usr/sbin/apache2', ['-X', '-f', `${dir}/apache2.conf`]];
    },
  },
  caddy: {
    include: '<%include "pageindex.html"%>',
    site: 'Caddyfile',
    start(dir, site, docs, port) {
      site = fillIn(site, '/srv/www/docs', docs);
      site = fillIn(site, '\n:80 {', `\nhttp://127.0.0.1:${port} {`);
      fs.writeFileSync(path.join(dir, 'Caddyfile'), `{\n\tadmin off\n}\n${site}`);
      return ['/usr/bin/caddy', ['run', '--adapter', 'caddyfile', '--config', `${dir}/Caddyfile`]];
    },
  },
};
const server = servers[serverName];
if (!server) throw new Error(`no server ${serverName}`);

// Names a web page makes hard: the characters a URL or HTML gives a meaning, spaces
// where they vanish, characters beyond ASCII, and a server's own include and template
// syntax, which must reach the reader as text.
const names = [
  'plain.html', 'two  spaces and one.html', ' leading space.html', 'tab\there.html',
  'fish & chips.html', '#hash.html', '100% sure.html', 'what?.html', 'c:drive.html',
  'back\\slash.html', 'pipe|line.html', 'été.html', 'Straße.html', '日本語.html',
  '<!--#echo var="DOCUMENT_ROOT" -->.html', '{{env `HOME`}}.html', "<%env `HOME`%> 'x'.html",
];

const failures = [];
function expect(condition, what) {
  if (!condition) failures.push(what);
}

// The test's folder and processes (the servers, the browsers and the program), ended
// and removed on every way out: whatever runs as a child of this script then is killed.
// Each server and browser runs under `setpriv --pdeathsig`, so that it ends with this
// script even when that is killed.
const dir = fs.mkdtempSync(path.join(os.tmpdir(), `pageindex-${serverName}-`));
process.on('exit', () => {
  for (const entry of fs.readdirSync('/proc')) {
    let stat = '';
    try {
      if (/^\d+$/.test(entry)) stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;  // ended meanwhile
    }
    // The parent's id is the second field after the command name, which is in parentheses.
    if (stat && Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === process.pid) {
      process.kill(Number(entry), 'SIGKILL');
    }
  }
  // A browser's own children may write into its profile until they see it gone.
  fs.rmSync(dir, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
});
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => process.exit(1));

function runProgram(installed, docs) {
  return new Promise((resolve, reject) => {
    const child = spawn(installed, [], { cwd: docs, env: { LC_ALL: 'C.UTF-8', TZ: 'UTC0' },
                                         stdio: ['ignore', 'ignore', 'pipe'] });
    let said = '';
    child.stderr.on('data', (data) => { said += data; });
    child.on('error', reject);
    child.on('close', (code) => {
      if (code === 0) resolve(); else reject(new Error(`pageindex exited ${code}: ${said}`));
    });
  });
}

const agent = new http.Agent({ keepAlive: true, maxSockets: 4 });
function get(port, target) {
  return new Promise((resolve, reject) => {
    const request = http.get({ host: '127.0.0.1', port, path: target, agent }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, body: Buffer.concat(chunks) }));
      response.on('error', reject);
    });
    request.on('error', reject);
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Starts the server on a free port and waits until it answers; another process may
// take the port between the probe and the server's start, so that is tried again.
async function startServer(dir, site, docs) {
  for (let attempt = 1; ; ++attempt) {
    const port = await freePort();
    const [command, args] = server.start(dir, site, docs, port);
    const log = fs.openSync(path.join(dir, `server-${attempt}.log`), 'w');
    const child = spawn('setpriv', ['--pdeathsig', 'KILL', '--', command, ...args],
                        { cwd: dir, stdio: ['ignore', log, log],
                          env: { PATH: process.env.PATH, HOME: dir, XDG_DATA_HOME: dir, XDG_CONFIG_HOME: dir } });
    fs.closeSync(log);
    const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal ?? code)));
    const deadline = Date.now() + kStartMs;
    let answered = false;
    while (!answered && child.exitCode === null && child.signalCode === null && Date.now() < deadline) {
      answered = await get(port, '/').then(() => true, () => false);
      if (!answered) await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const said = () => fs.readdirSync(dir).filter((file) => /\.log$/.test(file))
        .map((file) => fs.readFileSync(path.join(dir, file), 'utf8')).join('');
    if (answered) return { port, stop: () => stop(child, ended) };
    child.kill('SIGKILL');
    await ended;
    if (!/in use/i.test(said()) || attempt === 5) throw new Error(`${serverName} did not start: ${said()}`);
  }
}

async function stop(child, ended) {
  if (child.exitCode === null && child.signalCode === null) {
    child.kill('SIGTERM');
    const killer = setTimeout(() => child.kill('SIGKILL'), 10000);
    await ended;
    clearTimeout(killer);
  }
}

// The page in one browser: its own title, mode, character set and style, each line's
// date and name, and each link followed to its document.
async function checkInBrowser(browser, url, title, documents) {
  const where = `${serverName}, ${browser.name}`;
  await browser.open(url);
  const seen = await browser.evaluate(`({
    title: document.title,
    heading: document.querySelector('h1')?.textContent,
    mode: document.compatMode,
    charset: document.characterSet,
    styled: document.styleSheets.length > 0 && getComputedStyle(document.body).maxWidth !== 'none',
    lines: [...document.querySelectorAll('.pageindex a')].map((a) => ({
      href: a.href, text: a.textContent, date: a.previousSibling?.textContent.trim() })),
    elsewhere: document.links.length - document.querySelectorAll('.pageindex a').length,
  })`);
  expect(seen.title === title && seen.heading === title, `${where}: title ${JSON.stringify(seen.title)}`);
  expect(seen.mode === 'CSS1Compat', `${where}: ${seen.mode}, not standards mode`);
  expect(seen.charset === 'UTF-8', `${where}: read as ${seen.charset}`);
  expect(seen.styled, `${where}: the page's style does not stand`);
  expect(seen.lines.length === documents.length && seen.elsewhere === 0,
         `${where}: ${seen.lines.length} links in the index, ${seen.elsewhere} elsewhere`);
  for (const [k, line] of seen.lines.entries()) {
    const document = documents[k];
    if (!document) break;
    expect(line.text === document.name && line.date === document.date,
           `${where}: line ${k} shows ${JSON.stringify(line.date)} ${JSON.stringify(line.text)}`);
    let opened = null;
    try {
      await browser.open(line.href);
      opened = await browser.evaluate('document.title');
    } catch (error) {
      opened = `(${error.message.split('\n')[0]})`;
    }
    expect(opened === document.title, `${where}: link ${k} (${line.href}) opens ${opened}, not ${document.title}`);
  }
  return seen.lines.map((line) => line.href);
}

const report = [];
try {
  // The documents, dated a day apart in the index's order, the program and the page.
  const docs = path.join(dir, 'docs');
  fs.mkdirSync(docs);
  const installed = path.join(docs, 'pageindex');
  fs.copyFileSync(program, installed);
  fs.chmodSync(installed, 0o755);
  const newest = Date.UTC(2009, 2, 5) / 1000;
  const documents = names.map((name, k) => {
    const title = `document ${k}`;
    const time = newest - k * 86400;
    // Each document holds the servers' include and template syntax too, which only the
    // page is to carry out.
    const content = `<!DOCTYPE html><meta charset="utf-8"><title>${title}</title>\n` +
                    `<p>${title} <!--#echo var="DOCUMENT_NAME" --> <%env "HOME"%> {{env "HOME"}}</p>\n`;
    fs.writeFileSync(path.join(docs, name), content);
    fs.utimesSync(path.join(docs, name), time, time);
    const day = new Date(time * 1000);
    const date = [day.getUTCDate(), day.getUTCMonth() + 1].map((n) => String(n).padStart(2, '0')).join('/') +
                 `/${day.getUTCFullYear()}`;
    return { name, title, date, content };
  });
  const example = path.join(examples, serverName);
  const page = fs.readFileSync(path.join(example, 'index.shtml'), 'utf8');
  fs.writeFileSync(path.join(docs, 'index.shtml'), page);
  const title = page.match(/<title>([^<]*)<\/title>/)[1];
  await runProgram(installed, docs);
  const index = fs.readFileSync(path.join(docs, 'pageindex.html'), 'latin1');
  const whole = fillIn(page, server.include, index);

  const { port, stop: stopServer } =
      await startServer(dir, fs.readFileSync(path.join(example, server.site), 'utf8'), docs);
  try {
    const first = await get(port, '/');
    expect(first.status === 200 && first.body.toString('utf8') === whole,
           `${serverName}: the page is not the example with the index in place of its include:\n${first.body}`);

    // The browsers, one after the other.
    const profiles = fs.mkdtempSync(path.join(dir, 'profiles-'));
    let hrefs = [];
    for (const kind of [Chromium, Firefox]) {
      const started = Date.now();
      const browser = await kind.start(fs.mkdtempSync(path.join(profiles, 'profile-')));
      try {
        hrefs = await checkInBrowser(browser, `http://127.0.0.1:${port}/`, title, documents);
        report.push(`${browser.name}: ${hrefs.length} links followed (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } finally {
        await browser.stop();
      }
    }
    // Each document as the server sends it: its bytes, whatever syntax of the
    // server's they hold.
    for (const [k, href] of hrefs.entries()) {
      if (!documents[k]) break;
      const url = new URL(href);
      const answer = await get(port, url.pathname + url.search);
      expect(answer.body.toString('utf8') === documents[k].content,
             `${serverName}: ${href} sent ${JSON.stringify(answer.body.toString('utf8'))}`);
    }

    // Back-to-back runs while two readers fetch the page.
    const started = Date.now();
    let running = true;
    let responses = 0;
    const broken = [];
    const reader = async () => {
      while (running) {
        const answer = await get(port, '/').catch((error) => ({ status: error.message, body: Buffer.alloc(0) }));
        if (!running) break;
        ++responses;
        if (answer.status !== 200 || answer.body.toString('utf8') !== whole) {
          broken.push(`${answer.status}: ${answer.body.length} bytes`);
        }
      }
    };
    const readers = [reader(), reader()];
    let runs = 0;
    try {
      while (runs < kRuns || (responses < kResponses && runs < kMaxRuns)) {
        await runProgram(installed, docs);
        ++runs;
      }
    } finally {
      running = false;
      await Promise.all(readers);
    }
    expect(responses >= kResponses, `${serverName}: ${responses} responses in ${runs} runs`);
    expect(broken.length === 0, `${serverName}: ${broken.length} of ${responses} responses were not the whole page: ` +
                                broken.slice(0, 5).join(', '));
    report.push(`${runs} back-to-back runs, ${responses} responses, ${broken.length} not whole ` +
                `(${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } finally {
    agent.destroy();
    await stopServer();
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}

if (failures.length > 0) {
  console.error(failures.join('\n'));
  console.error(`${failures.length} failures`);
  process.exit(1);
}
console.log(`${serverName}, ${names.length} documents: ${report.join('; ')}`);
