#!/usr/bin/env node
// A stand-in engine for the referee's own test: it plays the first legal move chess.js
// lists, and misbehaves as FAKE_MODE asks, so each kind of fault the referee must catch
// can be shown to be caught.
//   good             plays every move correctly
//   exit-at-end      ends with status 3 right after a move that ends the game
//   double-bestmove  answers its second "go" twice
//   illegal          answers its third "go" with a move of the wrong side
//   slow             takes 400 ms over every move
//   bad-pv           ends the pv of its info lines with a word that is no move
//   no-time          leaves the time out of its info lines

'use strict';

const readline = require('node:readline');
const { Chess } = require('chess.js');

const mode = process.env.FAKE_MODE || 'good';
let chess = new Chess();
let searches = 0;

function say(line) { process.stdout.write(line + '\n'); }

function setPosition(line) {
  chess = new Chess();
  const at = line.indexOf(' moves ');
  if (at >= 0) for (const lan of line.slice(at + 7).trim().split(/\s+/)) chess.move(lan);
}

function answer() {
  searches += 1;
  const move = chess.moves({ verbose: true })[0];
  if (mode === 'illegal' && searches === 3) {
    say(chess.turn() === 'w' ? 'bestmove e7e5' : 'bestmove e2e4');
    return;
  }
  const time = mode === 'no-time' ? '' : ' time 0';
  say(`info depth 1 score cp 0${time} nodes 1 nps 1000 pv ${move.lan}${mode === 'bad-pv' ? ' standPat' : ''}`);
  say(`bestmove ${move.lan}`);
  if (mode === 'double-bestmove' && searches === 2) say(`bestmove ${move.lan}`);
  chess.move(move);
  if (mode === 'exit-at-end' && chess.isGameOver()) process.exit(3);
}

say('to play in UCI mode type "uci"');
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  if (line === 'uci') say('uciok');
  else if (line === 'isready') say('readyok');
  else if (line.startsWith('quit')) process.exit(0);
  else if (line.startsWith('position')) setPosition(line);
  else if (line.startsWith('go')) {
    if (mode === 'slow') setTimeout(answer, 400);
    else answer();
  }
}).on('close', () => process.exit(0));
