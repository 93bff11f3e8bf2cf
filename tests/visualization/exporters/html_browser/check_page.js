// Loads an exported page in headless Chromium, the page's plotly.js address served from the
// local npm copy, and prints what the test asserts as one JSON line:
//   node check_page.js PAGE.html [--expect-refused]
// Every request but the page itself and the plotly.js address is aborted.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const PLOTLY_FILE = path.join(__dirname, 'node_modules', 'plotly.js-dist-min', 'plotly.min.js');
const CHROMIUM = process.env.QV_CHROMIUM || '/usr/bin/chromium';
const DEADLINE_MS = 60000;

function scriptTag(html) {
  const match = html.match(/<script charset="utf-8" src="([^"]+)" integrity="([^"]+)" crossorigin="anonymous">/);
  if (!match) throw new Error('no plotly.js script element in the page');
  return { src: match[1], integrity: match[2] };
}

// The screenshot decoded by the browser itself, then every pixel binned by colour.
async function colourCounts(page, png, colours) {
  return page.evaluate(async ({ data, colours }) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const pixels = ctx.getImageData(0, 0, img.width, img.height).data;
    const targets = colours.map((hex) => [1, 3, 5].map((i) => parseInt(hex.substr(i, 2), 16)));
    const counts = Object.fromEntries(colours.map((c) => [c, 0]));
    let white = 0;
    for (let p = 0; p < pixels.length; p += 4) {
      const [r, g, b] = [pixels[p], pixels[p + 1], pixels[p + 2]];
      if (r === 255 && g === 255 && b === 255) white++;
      targets.forEach((t, k) => {
        if (Math.abs(t[0] - r) <= 6 && Math.abs(t[1] - g) <= 6 && Math.abs(t[2] - b) <= 6) counts[colours[k]]++;
      });
    }
    return { counts, whiteFraction: white / (pixels.length / 4) };
  }, { data: png.toString('base64'), colours });
}

async function main() {
  const pagePath = path.resolve(process.argv[2]);
  const expectRefused = process.argv.includes('--expect-refused');
  const html = fs.readFileSync(pagePath, 'latin1');
  const tag = scriptTag(html);
  const plotly = fs.readFileSync(PLOTLY_FILE);
  const localIntegrity = 'sha256-' + crypto.createHash('sha256').update(plotly).digest('base64');

  const result = { src: tag.src, integrity: tag.integrity, localIntegrity, consoleErrors: [], pageErrors: [],
                   served: 0, aborted: [] };
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--disable-gpu', '--enable-unsafe-swiftshader', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    const context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
    const page = await context.newPage();
    page.on('console', (message) => { if (message.type() === 'error') result.consoleErrors.push(message.text()); });
    page.on('pageerror', (error) => result.pageErrors.push(String(error)));
    const pageUrl = require('url').pathToFileURL(pagePath).href;
    await context.route('**/*', async (route) => {
      const url = route.request().url();
      if (url === tag.src) {
        result.served++;
        await route.fulfill({ status: 200, contentType: 'application/javascript',
                              headers: { 'Access-Control-Allow-Origin': '*' }, body: plotly });
      } else if (url === pageUrl) {
        await route.continue();
      } else {
        result.aborted.push(url);
        await route.abort();
      }
    });
    await page.goto(pageUrl, { waitUntil: 'load', timeout: DEADLINE_MS });
    if (expectRefused) {
      result.plotlyDefined = await page.evaluate(() => typeof window.Plotly !== 'undefined');
      result.dataLength = await page.evaluate(() => {
        const div = document.querySelector('.plotly-graph-div');
        return div && div.data ? div.data.length : null;
      });
    } else {
      await page.waitForFunction(() => {
        const div = document.querySelector('.plotly-graph-div');
        return div && div._fullLayout && div.querySelector('.gl-container canvas');
      }, null, { timeout: DEADLINE_MS });
      result.dataLength = await page.evaluate(() => document.querySelector('.plotly-graph-div').data.length);
      const colours = await page.evaluate(() => [...new Set(document.querySelector('.plotly-graph-div').data
        .filter((t) => t.type === 'mesh3d').map((t) => t.color.toLowerCase()))]);
      // plotly.js draws the scene on later animation frames, in the renderer's own time: screenshots
      // are taken until every mesh colour shows, and the last one is reported at the deadline.
      const blank = await context.newPage();
      const end = Date.now() + DEADLINE_MS;
      for (;;) {
        const png = await page.screenshot({ fullPage: false });
        Object.assign(result, await colourCounts(blank, png, colours));
        if (colours.every((c) => result.counts[c] > 0)) break;
        if (Date.now() > end) {
          result.gaveUpWaitingFor = 'every mesh colour on screen';
          break;
        }
      }
    }
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(result) + '\n');
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + '\n');
  process.exit(1);
});
