#!/usr/bin/env node
// The referee judged: against the stand-in engine of fake-engine.js it must pass sound
// play and fail every fault, naming it.

'use strict';

const { spawnSync } = require('node:child_process');
const path = require('node:path');

const referee = path.join(__dirname, 'referee.js');
const fake = path.join(__dirname, 'fake-engine.js');

const cases = [
  { mode: 'good', args: ['--games', '2'], fails: false, says: '2 passed, 0 failed' },
  { mode: 'exit-at-end', args: ['--games', '1'], fails: true, says: 'ended with status 3' },
  { mode: 'double-bestmove', args: ['--games', '1'], fails: true, says: 'without a "go"' },
  { mode: 'illegal', args: ['--games', '1'], fails: true, says: 'played an illegal move' },
  { mode: 'bad-pv', args: ['--games', '1'], fails: true, says: 'pv move "standPat" is not legal' },
  { mode: 'no-time', args: ['--games', '1'], fails: true, says: 'info line with a fault (malformed)' },
  { mode: 'slow', args: ['--games', '1', '--time', '300', '--inc', '0'], fails: true, says: 'lost on time' },
];

let bad = 0;
for (const c of cases) {
  const run = spawnSync(process.execPath, [referee, '--engine', fake, '--concurrency', '1', ...c.args], {
    env: { ...process.env, FAKE_MODE: c.mode },
    encoding: 'utf8',
    timeout: 120000,
  });
  const failed = run.status !== 0;
  const ok = failed === c.fails && run.stdout.includes(c.says);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${c.mode}: status ${run.status}`);
  if (!ok) {
    bad += 1;
    console.log(run.stdout + run.stderr);
  }
}
process.exitCode = bad === 0 ? 0 : 1;
