// Headless Chromium and Firefox ESR from Debian, driven over their own remote protocols
// (Chromium's DevTools protocol, Firefox's WebDriver BiDi) with Node.js and its ws module:
// each browser opens a page, evaluates expressions in it, and records the dialogs
// that anything in the page opened.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const kCommandTimeoutMs = 60000;

// Debian's node-ws, found through NODE_PATH.
const WebSocket = createRequire(import.meta.url)('ws');

// A WebSocket connection to a browser's remote protocol, once it is open.
function connect(url) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(url, { perMessageDeflate: false, maxPayload: 0 });
    socket.once('open', () => resolve(socket));
    socket.once('error', reject);
  });
}

// Starts `program` and waits until it names its remote-protocol address on standard
// error, in the text that `pattern` matches. The browser ends with the script that
// started it, even when that is killed (`setpriv --pdeathsig`).
function launch(program, args, pattern) {
  const child = spawn('setpriv', ['--pdeathsig', 'KILL', '--', program, ...args],
                      { stdio: ['ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let said = '';
    const timer = setTimeout(() => reject(new Error(`${program} named no address: ${said}`)), kCommandTimeoutMs);
    child.stderr.on('data', (data) => {
      said += data.toString();
      const match = said.match(pattern);
      if (match) {
        clearTimeout(timer);
        resolve({ child, address: match[1] });
      }
    });
    child.on('exit', (code) => reject(new Error(`${program} ended with ${code}: ${said}`)));
  });
}

// Commands with numbered replies and events over one connection.
class RemoteProtocol {
  constructor(connection) {
    this.connection = connection;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    connection.on('message', (data) => {
      const message = JSON.parse(data.toString());
      const waiting = this.pending.get(message.id);
      if (waiting !== undefined && (message.result !== undefined || message.error !== undefined ||
                                    message.type === 'success' || message.type === 'error')) {
        this.pending.delete(message.id);
        clearTimeout(waiting.timer);
        if (message.error !== undefined) {
          waiting.reject(new Error(`${waiting.method}: ${JSON.stringify(message.error)} ${message.message ?? ''}`));
        } else {
          waiting.resolve(message.result);
        }
      } else {
        for (const listener of this.listeners) listener(message);
      }
    });
  }

  command(method, params, extra = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${method}: no answer`)), kCommandTimeoutMs);
      this.pending.set(id, { resolve, reject, timer, method });
      this.connection.send(JSON.stringify({ id, method, params, ...extra }));
    });
  }
}

// A browser process and the connection to its remote protocol; `closeCommand` asks
// the browser to end.
class RemoteBrowser {
  constructor(name, child, protocol, closeCommand) {
    this.name = name;
    this.child = child;
    this.protocol = protocol;
    this.closeCommand = closeCommand;
    this.dialogs = [];
  }

  async stop() {
    await this.protocol.command(this.closeCommand, {}).catch(() => {});
    this.protocol.connection.terminate();
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const killer = setTimeout(() => this.child.kill('SIGKILL'), 10000);
    await new Promise((resolve) => this.child.on('exit', resolve));
    clearTimeout(killer);
  }
}

// An expression whose value comes back as JSON text, the one form both protocols
// return alike.
const asJson = (expression) => `JSON.stringify((() => (${expression}))())`;

export class Chromium extends RemoteBrowser {
  static async start(profile) {
    const { child, address } = await launch('/usr/bin/chromium', [
      '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
      '--remote-debugging-port=0', 'about:blank'], /DevTools listening on (ws:\/\/\S+)/);
    const browser = new Chromium(child, new RemoteProtocol(await connect(address)));
    const { targetId } = await browser.protocol.command('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await browser.protocol.command('Target.attachToTarget', { targetId, flatten: true });
    browser.sessionId = sessionId;
    browser.protocol.listeners.push((message) => {
      if (message.method === 'Page.javascriptDialogOpening' && message.sessionId === sessionId) {
        browser.dialogs.push(message.params.message);
        browser.page('Page.handleJavaScriptDialog', { accept: false }).catch(() => {});
      }
    });
    await browser.page('Page.enable', {});
    return browser;
  }

  constructor(child, protocol) {
    super('chromium', child, protocol, 'Browser.close');
  }

  page(method, params) {
    return this.protocol.command(method, params, { sessionId: this.sessionId });
  }

  // Opens `url` and waits until its document has loaded; throws when it cannot be opened.
  async open(url) {
    const { errorText } = await this.page('Page.navigate', { url });
    if (errorText) throw new Error(errorText);
    while (!(await this.evaluate(`document.readyState === 'complete' && location.href === ${JSON.stringify(url)}`))) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  async evaluate(expression) {
    const { result, exceptionDetails } =
        await this.page('Runtime.evaluate', { expression: asJson(expression), returnByValue: true });
    if (exceptionDetails) throw new Error(exceptionDetails.text);
    return JSON.parse(result.value);
  }
}

export class Firefox extends RemoteBrowser {
  static async start(profile) {
    // A fresh profile that asks nothing at start and reaches for no network.
    fs.writeFileSync(path.join(profile, 'user.js'), [
      ['browser.shell.checkDefaultBrowser', false], ['browser.startup.homepage_override.mstone', '"ignore"'],
      ['datareporting.policy.dataSubmissionEnabled', false], ['toolkit.telemetry.reportingpolicy.firstRun', false],
      ['app.update.disabledForTesting', true], ['network.captive-portal-service.enabled', false],
      ['network.connectivity-service.enabled', false], ['browser.safebrowsing.update.enabled', false],
      ['extensions.update.enabled', false], ['browser.aboutwelcome.enabled', false],
    ].map(([name, value]) => `user_pref("${name}", ${value});\n`).join(''));
    const { child, address } = await launch('/usr/bin/firefox-esr', [
      '--headless', '--no-remote', '--profile', profile, '--remote-debugging-port=0', 'about:blank'],
      /WebDriver BiDi listening on (ws:\/\/\S+)/);
    const browser = new Firefox(child, new RemoteProtocol(await connect(`${address}/session`)));
    await browser.protocol.command('session.new', { capabilities: {} });
    await browser.protocol.command('session.subscribe', { events: ['browsingContext.userPromptOpened'] });
    browser.protocol.listeners.push((message) => {
      if (message.method === 'browsingContext.userPromptOpened') {
        browser.dialogs.push(message.params.message);
        browser.protocol.command('browsingContext.handleUserPrompt',
                                 { context: message.params.context, accept: false }).catch(() => {});
      }
    });
    const { contexts } = await browser.protocol.command('browsingContext.getTree', {});
    browser.context = contexts[0].context;
    return browser;
  }

  constructor(child, protocol) {
    super('firefox-esr', child, protocol, 'browser.close');
  }

  // Opens `url` and waits until its document has loaded; throws when it cannot be opened.
  async open(url) {
    await this.protocol.command('browsingContext.navigate', { context: this.context, url, wait: 'complete' });
  }

  async evaluate(expression) {
    const answer = await this.protocol.command('script.evaluate', {
      expression: asJson(expression), target: { context: this.context }, awaitPromise: false });
    if (answer.type === 'exception') throw new Error(answer.exceptionDetails.text);
    return JSON.parse(answer.result.value);
  }
}
