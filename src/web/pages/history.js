// The messages sent, newest first, each with what became of it.
import { $, age, getJson, headings, say, show, Unreachable } from '/common.js';

function messageState(m, now) {
  if (m.result === 'not sent') return 'NOT SENT - ' + (m.reason || '');
  if (m.replaced) return 'replaced';
  // A message read while no program looked was read at a time nobody knows.
  if (m.read) return m.read === 'unknown' ? 'read' : 'read after ' + age(Date.parse(m.read) - Date.parse(m.time));
  return 'waiting ' + age(now - Date.parse(m.time));
}

// The columns, each with its heading and its text; the class places a
// cell in the narrow layout (style.css).
const Columns = [
  { head: 'When', className: 'when', text: (m) => new Date(m.time).toLocaleString() },
  { head: 'Node', className: 'node', text: (m) => String(m.node) },
  { head: 'Caller', className: 'name', text: (m) => m.caller ?? '' },
  { head: 'First line', className: 'line', text: (m) => (m.lines || [])[0] ?? '' },
  { head: 'State', className: 'state', text: (m, now) => messageState(m, now) },
];

async function load() {
  let history;
  try {
    history = await getJson('/api/history');
  } catch (e) {
    if (!(e instanceof Unreachable)) return say('The history cannot be read.', true);
    say('The server cannot be reached. Trying again…', true);
    return setTimeout(load, 2000);
  }
  const now = Date.now();
  const rows = [...history.messages]
    .sort((a, b) => Date.parse(b.time) - Date.parse(a.time))
    .map((m) => {
      const tr = document.createElement('tr');
      tr.className = m.result === 'not sent' ? 'problem' : '';
      tr.append(...Columns.map((column) => {
        const td = document.createElement('td');
        td.className = column.className;
        td.textContent = column.text(m, now);
        return td;
      }));
      return tr;
    });
  $('messages').tBodies[0].replaceChildren(...rows);
  show($('history'), true);
  say(rows.length ? rows.length + (rows.length === 1 ? ' message' : ' messages') + ', newest first.' : 'No message sent yet.');
}

export function showHistory() {
  headings($('messages'), Columns);
  load();
}
