// WebKitGTK's MiniBrowser, driven through WebKitWebDriver: classic WebDriver
// (the W3C protocol, JSON over HTTP), of which the page's tests and
// scripts/bench-web.mjs need only a few commands. MiniBrowser opens its window
// on the X display that DISPLAY names (scripts/with-display.sh starts one).
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { createServer } from 'node:net';

const kMiniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
// The key that WebDriver's key input names Enter.
export const kEnterKey = '\uE007';
// W3C WebDriver's name for an element in a command's JSON.
const kElement = 'element-6066-11e4-a52e-4f735466cecf';

// A port no one listens on now, for the driver to take.
function FreePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

class WebDriverError extends Error {}

// Sends one command; resolves to its value, or rejects with the driver's
// error and message.
async function Command(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok) {
    throw new WebDriverError(`${method} ${path}: ${reply.value?.error}: ${reply.value?.message}`);
  }
  return reply.value;
}

// Starts the driver and waits until it answers (each attempt to connect is
// refused at once until it listens). Resolves to {base, stop}.
async function StartDriver(driverPath) {
  const port = await FreePort();
  const driver = spawn(driverPath, [`--port=${port}`], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  driver.stderr.on('data', (data) => {
    log += data;
  });
  const exited = new Promise((resolve) => driver.once('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  for (;;) {
    const outcome = await Promise.race([
      fetch(base + '/status').then((r) => r.json(), () => null),
      exited.then(() => 'exited'),
    ]);
    if (outcome === 'exited') throw new Error(`WebKitWebDriver ended at its start: ${log}`);
    if (outcome?.value?.ready) break;
    // Refused: not listening yet. Wait for the driver's next turn on the CPU.
    await new Promise((resolve) => setImmediate(resolve));
  }
  return {
    base,
    stop: async () => {
      driver.kill();
      await exited;
    },
  };
}

// A browsing session of MiniBrowser: one window, one page at a time.
export class WebKitSession {
  static async Start(driverPath = 'WebKitWebDriver') {
    const driver = await StartDriver(driverPath);
    try {
      const session = await Command(driver.base, 'POST', '/session', {
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': { binary: kMiniBrowser, args: ['--automation'] },
          },
        },
      });
      return new WebKitSession(driver, `${driver.base}/session/${session.sessionId}`);
    } catch (error) {
      await driver.stop();
      throw error;
    }
  }

  constructor(driver, base) {
    this.driver = driver;
    this.base = base;
  }

  command(method, path, body) {
    return Command(this.base, method, path, body);
  }

  async close() {
    try {
      await Command(this.base, 'DELETE', '');
    } finally {
      await this.driver.stop();
    }
  }

  async navigate(url) {
    await this.command('POST', '/url', { url });
  }

  // Runs `fn` in the page with `args` (JSON values); resolves to its result.
  evaluate(fn, ...args) {
    return this.command('POST', '/execute/sync', {
      script: `return (${fn})(...arguments);`,
      args,
    });
  }

  // Resolves to the first truthy value of `fn(arg)`, tried in the page on
  // each animation frame; rejects after `timeout` ms.
  async waitFor(fn, arg, timeout) {
    await this.command('POST', '/timeouts', { script: timeout });
    return this.command('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        const test = (${fn});
        const arg = arguments[0];
        const attempt = () => {
          let value;
          try {
            value = test(arg);
          } catch (error) {
            done({ thrown: String(error) });
            return;
          }
          if (value) done({ value });
          else requestAnimationFrame(attempt);
        };
        attempt();`,
      args: [arg === undefined ? null : arg],
    }).then((outcome) => {
      if ('thrown' in outcome) throw new Error(`in the page: ${outcome.thrown}`);
      return outcome.value;
    });
  }

  async element(selector) {
    const found = await this.command('POST', '/element', { using: 'css selector', value: selector });
    return found[kElement];
  }

  // Types `text` (WebDriver's keys: kEnterKey for Enter) into the element.
  async type(selector, text) {
    await this.command('POST', `/element/${await this.element(selector)}/value`, { text });
  }

  // Saves what the window shows of the page as a PNG file.
  async screenshot(file) {
    writeFileSync(file, Buffer.from(await this.command('GET', '/screenshot'), 'base64'));
  }

  async click(selector) {
    await this.command('POST', `/element/${await this.element(selector)}/click`, {});
  }
}
