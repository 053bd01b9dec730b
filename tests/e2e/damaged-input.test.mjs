// JSON nested far too deep, where it once ended the program: an update manifest
// (checked on its own 3 s after the console opens, so a restart died again) and
// a prefs.json at start-up. The program refuses each with its own failure and runs on.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startSignedIn, tearDown, visible } from './lib/account.mjs';
import { makeDirs, ms, startApp, waitFor } from './lib/harness.mjs';
import { startService } from './lib/service.mjs';

const nested = (levels) => '['.repeat(levels) + ']'.repeat(levels);

describe('deeply nested JSON', () => {
  it('a manifest nested 400,000 levels is a failed check with its text, and the program keeps running', async () => {
    const service = await startService();
    let started;
    try {
      await service.control('POST', '/__dev/update/manifest', { fail: 'deep' });
      started = await startSignedIn(service);
      const { app } = started;
      // The console's own check, about 3 s after it opened.
      await waitFor(() => !app.alive() || app.output().includes('检查更新失败'), 'the scheduled check', ms(30000));
      assert.equal(app.alive(), true, 'the program ended during the check');
      assert.match(app.output(), /检查更新失败：更新清单嵌套过深：超过 32 层/);
      const refusal = await app.evaluate('console', () =>
        window.__NORVANE__.updater.check().then(
          () => 'no failure',
          (e) => String(e),
        ),
      );
      assert.equal(refusal, '检查更新失败：更新清单嵌套过深：超过 32 层');
      assert.equal(await app.invoke('console', 'app_version'), '2.0.5');
      assert.equal(app.alive(), true);
    } finally {
      await tearDown({ ...started, service });
    }
  });

  it('a prefs.json nested 100,000 levels: the program starts with the defaults and keeps the file beside', async () => {
    const dirs = makeDirs();
    // Were anything of it taken, the program would start hidden.
    const damaged = `{"hideOnStart":true,"closeAction":"quit","x":${nested(100000)}}`;
    const app = await startApp({ dirs, session: false, files: { 'prefs.json': damaged } });
    try {
      await waitFor(() => visible(app, 'login'), 'the login window in front', ms(30000));
      assert.deepEqual(await app.invoke('login', 'app_prefs_get'), { hideOnStart: false, closeAction: 'tray' });
      const file = join(dirs.appConfig, 'prefs.json');
      assert.equal(existsSync(file), false);
      assert.equal(readFileSync(`${file}.broken`, 'utf8'), damaged);
      const warned = app.output().split('\n').filter((line) => line.includes(`${file} 已损坏`));
      assert.equal(warned.length, 1);
      assert.match(warned[0], /\[warning\].*（文件内容过大：超过 64 KiB 的上限），按缺失处理，原文件已移到 .*prefs\.json\.broken$/);
      // The next change writes a fresh file and leaves the damaged one alone.
      await app.invoke('login', 'app_prefs_set', { closeAction: 'quit' });
      assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), { hideOnStart: false, closeAction: 'quit' });
      assert.equal(readFileSync(`${file}.broken`, 'utf8'), damaged);
    } finally {
      await app.stop();
      if (!process.env.NV_E2E_KEEP) rmSync(dirs.root, { recursive: true, force: true });
    }
  });
});
