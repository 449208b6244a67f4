#!/usr/bin/env node
// Plays complete games between two engine processes over pipes, as a tournament manager
// does: every move is checked with chess.js, both clocks are kept from sending "go" to
// reading "bestmove", and games are adjudicated on mate, stalemate, threefold
// repetition, the fifty-move rule and insufficient material. An illegal move, a time
// forfeit, a missing "bestmove" or a crash fails the run and prints the game's moves;
// so does an "info depth" line without its time or with a pv move that is not legal.
//
//   node referee.js --engine PATH [--engine2 PATH] [--games N] [--time MS] [--inc MS]
//                   [--movetime MS] [--concurrency N] [--seed N] [--opening-plies N]
//
// With --movetime every move is a "go movetime MS" and the run also reports how far the
// answers overran the fixed time (no clocks are kept then).

'use strict';

const { spawn } = require('node:child_process');
const readline = require('node:readline');
const { Chess } = require('chess.js');

function parseArgs(argv) {
  const options = {
    engine: null, engine2: null, games: 20, time: 10000, inc: 100, movetime: 0,
    concurrency: 4, seed: 1, openingPlies: 4, grace: 10000,
  };
  const names = {
    '--engine': 'engine', '--engine2': 'engine2', '--games': 'games', '--time': 'time', '--inc': 'inc',
    '--movetime': 'movetime', '--concurrency': 'concurrency', '--seed': 'seed',
    '--opening-plies': 'openingPlies', '--grace': 'grace',
  };
  for (let i = 2; i < argv.length; i += 2) {
    const key = names[argv[i]];
    if (!key || i + 1 >= argv.length) throw new Error(`unknown or incomplete option ${argv[i]}`);
    options[key] = key.startsWith('engine') ? argv[i + 1] : Number(argv[i + 1]);
    if (!key.startsWith('engine') && !Number.isFinite(options[key])) throw new Error(`${argv[i]} needs a number`);
  }
  if (!options.engine) throw new Error('--engine PATH is required');
  if (!options.engine2) options.engine2 = options.engine;
  return options;
}

// A small seeded generator (mulberry32), so every run plays the same openings.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

class GameFailure extends Error {}

// One engine process: lines from its stdout, its exit, and writes to its stdin.
class Engine {
  constructor(path, name) {
    this.name = name;
    this.child = spawn(path, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.lines = [];
    this.waiter = null;
    this.exited = null;
    this.stderr = '';
    this.child.stdin.on('error', () => {});
    this.child.stderr.on('data', (chunk) => { this.stderr += chunk; });
    readline.createInterface({ input: this.child.stdout }).on('line', (line) => {
      this.lines.push({ line, at: process.hrtime.bigint() });
      this.wake();
    });
    this.child.on('exit', (code, signal) => {
      this.exited = { code, signal };
      this.wake();
    });
    this.child.on('error', (error) => {
      this.exited = { code: null, signal: null, error };
      this.wake();
    });
  }

  wake() {
    if (this.waiter) {
      const resolve = this.waiter;
      this.waiter = null;
      resolve();
    }
  }

  send(line) {
    const at = process.hrtime.bigint();
    this.child.stdin.write(line + '\n');
    return at;
  }

  // The first line that starts with prefix, with the time it was read; earlier lines
  // are dropped. Fails on a timeout or when the process ends first.
  // The lines dropped on the way come with it, as entry.before.
  async expect(prefix, timeoutMs, what) {
    const deadline = Date.now() + timeoutMs;
    const before = [];
    for (;;) {
      while (this.lines.length > 0) {
        const entry = this.lines.shift();
        if (entry.line.startsWith(prefix)) return { ...entry, before };
        before.push(entry.line);
      }
      if (this.exited) throw new GameFailure(`${this.name} ended (${this.describeExit()}) waiting for ${what}`);
      const left = deadline - Date.now();
      if (left <= 0) throw new GameFailure(`${this.name} sent no ${what} within ${timeoutMs} ms`);
      await new Promise((resolve) => {
        const timer = setTimeout(() => { this.waiter = null; resolve(); }, left);
        this.waiter = () => { clearTimeout(timer); resolve(); };
      });
    }
  }

  describeExit() {
    const e = this.exited;
    if (!e) return 'running';
    if (e.error) return `could not start: ${e.error.message}`;
    return e.signal ? `signal ${e.signal}` : `status ${e.code}`;
  }

  async start() {
    await this.expect('to play in UCI mode', 30000, 'banner');
    this.send('uci');
    await this.expect('uciok', 30000, '"uciok"');
    this.send('isready');
    await this.expect('readyok', 30000, '"readyok"');
  }

  async quit() {
    // An engine that ended on its own before the game was over crashed, even when the
    // crash came after its last move.
    if (this.exited) throw new GameFailure(`${this.name} ended with ${this.describeExit()} before "quit"`);
    this.send('quit');
    const deadline = Date.now() + 10000;
    while (!this.exited && Date.now() < deadline) await new Promise((r) => setTimeout(r, 10));
    if (!this.exited) {
      this.child.kill('SIGKILL');
      throw new GameFailure(`${this.name} did not end after "quit"`);
    }
    if (this.exited.code !== 0) throw new GameFailure(`${this.name} ended with ${this.describeExit()} after "quit"`);
  }

  kill() {
    if (!this.exited) this.child.kill('SIGKILL');
  }
}

// What a GUI reads of a search's "info depth" line: the fields in their usual order, a
// time, and a pv of moves that are legal one after the other from the searched position.
// The moves are tried on the game's own board and taken back: a cheap check, so that the
// referee's own work does not delay the replies it times.
function checkInfoLine(line, chess) {
  const fields = line.match(/^info depth \d+ score (cp|mate) -?\d+ time (\d+) nodes \d+ nps \d+ pv (.+)$/);
  if (!fields) return 'malformed';
  let made = 0;
  let fault = null;
  for (const lan of fields[3].split(' ')) {
    try {
      chess.move({ from: lan.slice(0, 2), to: lan.slice(2, 4), promotion: lan[4] });
      made += 1;
    } catch {
      fault = `pv move "${lan}" is not legal`;
      break;
    }
  }
  while (made-- > 0) chess.undo();
  return fault;
}

function outcome(chess) {
  if (chess.isCheckmate()) return { result: chess.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
  return null;
}

function opening(seed, plies) {
  const random = generator(seed);
  for (;;) {
    const chess = new Chess();
    const moves = [];
    for (let i = 0; i < plies && !chess.isGameOver(); ++i) {
      const legal = chess.moves({ verbose: true });
      const move = legal[Math.floor(random() * legal.length)];
      chess.move(move);
      moves.push(move.lan);
    }
    if (!chess.isGameOver()) return moves;
  }
}

// Plays one game; returns its record or throws GameFailure with the moves so far.
async function playGame(options, index, stats) {
  const first = new Engine(options.engine, 'engine A');
  const second = new Engine(options.engine2, 'engine B');
  // Engine A has White in even games.
  const white = index % 2 === 0 ? first : second;
  const black = index % 2 === 0 ? second : first;
  white.name += ' (White)';
  black.name += ' (Black)';
  const chess = new Chess();
  const moves = opening(options.seed * 1000003 + Math.floor(index / 2), options.openingPlies);
  for (const lan of moves) chess.move(lan);
  const clock = { w: options.time, b: options.time };
  try {
    await Promise.all([white.start(), black.start()]);
    // As a manager does: the new game is set up before the first clock starts.
    for (const engine of [white, black]) {
      engine.send('ucinewgame');
      engine.send('isready');
    }
    await Promise.all([white.expect('readyok', 30000, '"readyok"'), black.expect('readyok', 30000, '"readyok"')]);
    for (;;) {
      const over = outcome(chess);
      if (over) {
        await Promise.all([white.quit(), black.quit()]);
        return { index, ...over, moves };
      }
      const side = chess.turn();
      const engine = side === 'w' ? white : black;
      // A "bestmove" already waiting answers no "go" of ours: taking it as the reply to
      // the next one would hide a stray answer and charge the clock nothing.
      const stray = engine.lines.find((entry) => entry.line.startsWith('bestmove'));
      if (stray) throw new GameFailure(`${engine.name} sent "${stray.line}" without a "go"`);
      engine.send('position startpos' + (moves.length ? ' moves ' + moves.join(' ') : ''));
      const go = options.movetime > 0
        ? `go movetime ${options.movetime}`
        : `go wtime ${Math.floor(clock.w)} btime ${Math.floor(clock.b)} winc ${options.inc} binc ${options.inc}`;
      const sent = engine.send(go);
      const limit = options.movetime > 0 ? options.movetime : clock[side];
      const reply = await engine.expect('bestmove', limit + options.grace, '"bestmove"');
      for (const line of reply.before) {
        if (!line.startsWith('info depth')) continue;
        stats.infoLines += 1;
        const fault = checkInfoLine(line, chess);
        if (fault) throw new GameFailure(`${engine.name} sent an info line with a fault (${fault}): "${line}"`);
      }
      const elapsed = Number(reply.at - sent) / 1e6;
      const words = reply.line.split(/\s+/);
      const text = words[1] || '';
      stats.moves += 1;
      stats.longest = Math.max(stats.longest, elapsed);
      if (options.movetime > 0) {
        const overrun = elapsed - options.movetime;
        stats.overruns.push(overrun);
        if (!stats.worst || overrun > stats.worst.overrun) stats.worst = { overrun, moves: moves.join(' ') };
      } else {
        clock[side] -= elapsed;
        if (clock[side] < 0)
          throw new GameFailure(`${engine.name} lost on time: ${elapsed.toFixed(1)} ms for "${go}"`);
        clock[side] += options.inc;
      }
      const legal = chess.moves({ verbose: true }).find((m) => m.lan === text);
      if (!legal) throw new GameFailure(`${engine.name} played an illegal move "${reply.line}"`);
      chess.move(legal);
      moves.push(text);
    }
  } catch (error) {
    if (error instanceof GameFailure) {
      error.message += `\n  game ${index + 1}, moves: ${moves.join(' ')}`;
      for (const engine of [white, black])
        if (engine.stderr) error.message += `\n  ${engine.name} stderr: ${engine.stderr.trim()}`;
    }
    throw error;
  } finally {
    white.kill();
    black.kill();
  }
}

function percentile(sorted, p) {
  if (sorted.length === 0) return 0;
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

async function main() {
  const options = parseArgs(process.argv);
  const stats = { moves: 0, longest: 0, overruns: [], infoLines: 0 };
  const results = [];
  const failures = [];
  let next = 0;
  const started = Date.now();
  async function worker() {
    while (next < options.games) {
      const index = next++;
      try {
        results.push(await playGame(options, index, stats));
      } catch (error) {
        failures.push(error);
        console.log(`FAIL: ${error.message}`);
      }
    }
  }
  await Promise.all(Array.from({ length: Math.max(1, options.concurrency) }, worker));

  const tally = { '1-0': 0, '0-1': 0, '1/2-1/2': 0 };
  const reasons = {};
  let plies = 0;
  for (const r of results) {
    tally[r.result] += 1;
    reasons[r.reason] = (reasons[r.reason] || 0) + 1;
    plies += r.moves.length;
  }
  const control = options.movetime > 0 ? `movetime ${options.movetime} ms` : `${options.time} ms + ${options.inc} ms`;
  console.log(`control ${control}; ${results.length} games finished, ${failures.length} failed, ` +
    `${((Date.now() - started) / 1000).toFixed(1)} s`);
  console.log(`White wins ${tally['1-0']}, Black wins ${tally['0-1']}, draws ${tally['1/2-1/2']} ` +
    `(${Object.entries(reasons).map(([k, v]) => `${k} ${v}`).join(', ') || 'none'})`);
  console.log(`${stats.moves} engine moves, ${results.length ? (plies / results.length).toFixed(0) : 0} plies a game, ` +
    `longest answer ${stats.longest.toFixed(1)} ms, ${stats.infoLines} info lines checked`);
  if (options.movetime > 0) {
    const sorted = stats.overruns.slice().sort((a, b) => a - b);
    const mean = sorted.reduce((a, b) => a + b, 0) / Math.max(1, sorted.length);
    console.log(`movetime overrun (ms): mean ${mean.toFixed(2)}, median ${percentile(sorted, 0.5).toFixed(2)}, ` +
      `99th percentile ${percentile(sorted, 0.99).toFixed(2)}, max ${percentile(sorted, 1).toFixed(2)}`);
    if (stats.worst) console.log(`largest overrun after: position startpos moves ${stats.worst.moves}`);
  }
  console.log(`${results.length} passed, ${failures.length} failed`);
  process.exitCode = failures.length === 0 ? 0 : 1;
}

main().catch((error) => {
  console.log(`referee: ${error.message}`);
  process.exitCode = 2;
});
