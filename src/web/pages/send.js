// The send form: at the top of the list on a wide screen, a sheet over
// its foot on a narrow one, opened by picking rows. It sends as --send
// does and tells what became of the message in the shell's words.
import { $, listed, show } from '/common.js';

const picks = new Set();
let hooks = { changed() {}, sent() {}, nodes: () => [] };

const form = () => $('send-form');

export const picked = (node) => picks.has(node);

// The field as the picks have it: "2,6".
function writeField() {
  form().elements.nodes.value = [...picks].sort((a, b) => a - b).join(',');
}

// The picks as the field has them, where it holds nodes ("3", "1,3-5").
function readField() {
  const text = form().elements.nodes.value.replace(/\s+/g, '');
  if (text && !/^(\d+(-\d+)?)(,\d+(-\d+)?)*$/.test(text)) return;
  const on = new Set(hooks.nodes());
  picks.clear();
  if (!text) return;
  for (const item of text.split(',')) {
    const [first, last = first] = item.split('-').map(Number);
    for (let node = first; node <= Math.min(last, first + 999); ++node) if (on.has(node)) picks.add(node);
  }
}

export function pick(node, on) {
  const fields = form().elements;
  if (fields.all.checked) setAll(false);
  if (on) picks.add(node);
  else picks.delete(node);
  writeField();
  if (picks.size > 0) open();
  hooks.changed();
}

function setAll(all) {
  const fields = form().elements;
  fields.all.checked = all;
  fields.nodes.disabled = all;
  fields.nodes.required = !all;
  if (all) picks.clear();
}

// On a narrow screen the form is a sheet that covers the foot of the
// list: the list leaves room for it below its last row.
function open() {
  const section = $('send');
  if (section.classList.contains('open')) return;
  section.classList.add('open');
  document.body.classList.add('sheet-open');
}

function close() {
  $('send').classList.remove('open');
  document.body.classList.remove('sheet-open');
  $('send-open').focus();
}

function keepRoom() {
  const section = $('send');
  new ResizeObserver(() => {
    document.body.style.setProperty('--sheet', section.offsetHeight + 'px');
  }).observe(section);
}

// The answer of /api/send as lines: where it went, what did not go and
// why, and the notes of --send (a node with no caller, a message that
// replaced one not yet read, a history that could not be written).
export function summary(answer) {
  if (answer.error) return [['Not sent: ' + answer.error, true]];
  const lines = [];
  if (answer.sent.length) lines.push([(answer.sent.length === 1 ? 'Sent to node ' : 'Sent to nodes ') + listed(answer.sent) + '.', false]);
  for (const n of answer.not_sent) lines.push(['Node ' + n.node + ': not sent: ' + n.reason, true]);
  for (const note of answer.notes) lines.push([note, false]);
  return lines;
}

function showResult(lines) {
  const result = $('send-result');
  result.replaceChildren(...lines.map(([text, problem]) => {
    const line = document.createElement('p');
    line.textContent = text;
    if (problem) line.className = 'problem';
    return line;
  }));
}

async function submit(event) {
  event.preventDefault();
  const fields = form().elements;
  const nodes = fields.all.checked ? 'all' : fields.nodes.value.replace(/\s+/g, '');
  showResult([['Sending…', false]]);
  fields.send.disabled = true;
  let answer;
  try {
    const response = await fetch('/api/send', {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ nodes, text: fields.text.value }),
    });
    answer = await response.json();
  } catch {
    answer = { error: 'the server cannot be reached; the message is still here to send again' };
  } finally {
    fields.send.disabled = false;
  }
  showResult(summary(answer));
  // Once it went out the form is ready for the next one; a message that
  // went nowhere stays to be sent again.
  if (!answer.error && answer.sent.length) {
    fields.text.value = '';
    picks.clear();
    writeField();
    setAll(false);
    hooks.changed();
  }
  hooks.sent();
}

export function setUp(given) {
  hooks = given;
  const fields = form().elements;
  show($('send'), true);
  keepRoom();
  fields.all.addEventListener('change', () => {
    setAll(fields.all.checked);
    hooks.changed();
  });
  fields.nodes.addEventListener('input', () => {
    readField();
    hooks.changed();
  });
  form().addEventListener('submit', submit);
  $('send-open').addEventListener('click', () => {
    open();
    fields.nodes.focus();
  });
  $('send-close').addEventListener('click', close);
  $('send').addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && $('send').classList.contains('open')) close();
  });
}
