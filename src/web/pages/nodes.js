// Who is online: the node list kept live from /api/events, the chat
// requests above it, and, signed in, the rows to pick for the send form.
import { $, age, announce, follow, getJson, headings, setText, show } from '/common.js';
import * as send from '/send.js';

const board = {
  nodes: [],            // the document's records, node 1 first
  seen: new Map(),      // node -> the record as last shown, to tell a change
  since: new Map(),     // node -> when its record last changed on this page
  waiting: new Map(),   // node -> {sent, read} from the history
  loaded: false,
  sysop: false,
};

const wantsChat = (n) => n.online && n.wants_chat;

function msgText(node, now) {
  const message = board.waiting.get(node);
  if (!message) return '';
  if (message.read) return now - message.read < 60000 ? 'read' : '';
  return 'wait ' + age(now - message.sent);
}

// The columns of the list, each with its heading and its text; the
// class places a cell in the narrow layout (style.css).
const Columns = [
  { head: 'Node', className: 'node', text: (n) => String(n.node) },
  { head: 'Name', className: 'name', text: (n) => (n.online ? n.name : 'waiting for a call') },
  { head: 'Status', className: 'status', text: (n) => (n.online ? n.status_text : '') },
  { head: 'Location', className: 'location', text: (n) => (n.online ? n.location : '') },
  { head: 'Baud', className: 'baud', text: (n) => (n.online ? String(n.baud) : '') },
  { head: 'Chat', className: 'chat', text: (n) => (wantsChat(n) ? 'Chat' : '') },
  { head: 'Msg', className: 'msg', text: (n, now) => msgText(n.node, now) },
  { head: 'Since', className: 'since', text: (n, now) => (board.since.has(n.node) ? age(now - board.since.get(n.node)) : '') },
];

// What the rows show of a record; a change of any of them is a change.
function recordKey(n) {
  return JSON.stringify([n.online, n.name, n.status, n.status_text, n.location, n.baud, n.wants_chat]);
}

// The watch's events as the page says them to a screen reader; the
// others (a caller's status) would only be noise.
const News = {
  online: (e) => `Node ${e.node}: ${e.name} is on.`,
  offline: (e) => `Node ${e.node}: ${e.name || 'the caller'} has left.`,
  chat: (e) => `Node ${e.node}: ${e.name} wants to chat!`,
  read: (e) => `Node ${e.node}: ${e.name ? e.name + ' read the message' : 'the message was read'}.`,
  replaced: (e) => `Node ${e.node}: the message was replaced before it was read.`,
};

function notifyChat(n) {
  if (!('Notification' in window) || Notification.permission !== 'granted') return;
  new Notification('Node ' + n.node + ' wants to chat!', { body: n.name });
}

// ---- the rows: one for each node, kept and updated in place

const rows = new Map();  // node -> {tr, cells, pick}

function rowOf(node) {
  let row = rows.get(node);
  if (row) return row;
  const tr = document.createElement('tr');
  tr.dataset.node = node;
  const cells = Columns.map((column) => {
    const td = document.createElement('td');
    td.className = column.className;
    tr.append(td);
    return td;
  });
  // Where each column's text goes: its cell, but for the node's number
  // beside the box that picks the row.
  row = { tr, text: [...cells], pick: null };
  if (board.sysop) {
    row.pick = document.createElement('input');
    row.pick.type = 'checkbox';
    row.pick.className = 'pick';
    row.pick.addEventListener('change', () => send.pick(node, row.pick.checked));
    row.text[0] = document.createElement('span');
    cells[0].append(row.pick, row.text[0]);
    // A tap anywhere on the row picks it, as a tap on its box does.
    tr.addEventListener('click', (event) => {
      if (event.target === row.pick || getSelection().toString()) return;
      row.pick.checked = !row.pick.checked;
      send.pick(node, row.pick.checked);
    });
  }
  rows.set(node, row);
  return row;
}

function renderNodes() {
  const now = Date.now();
  const body = $('nodes').tBodies[0];
  const wanted = board.nodes.map((n) => rowOf(n.node).tr);
  if (wanted.length !== body.children.length || wanted.some((tr, i) => body.children[i] !== tr)) body.replaceChildren(...wanted);
  for (const n of board.nodes) {
    const row = rowOf(n.node);
    row.tr.classList.toggle('chat', wantsChat(n));
    row.tr.classList.toggle('online', n.online && !wantsChat(n));
    row.tr.classList.toggle('idle', !n.online);
    Columns.forEach((column, i) => setText(row.text[i], column.text(n, now)));
    if (row.pick) {
      const label = 'Write to node ' + n.node + (n.online ? ', ' + n.name : '');
      if (row.pick.getAttribute('aria-label') !== label) row.pick.setAttribute('aria-label', label);
      row.pick.checked = send.picked(n.node);
      row.tr.classList.toggle('picked', row.pick.checked);
    }
  }
  renderChats();
}

// The chat requests above the list, where a long list cannot hide them;
// signed in, each picks its node for an answer.
function renderChats() {
  const chats = board.nodes.filter(wantsChat);
  const key = JSON.stringify(chats.map((n) => [n.node, n.name]));
  const list = $('chat-list');
  show($('chats'), chats.length > 0);
  if (list.dataset.key === key) return;
  list.dataset.key = key;
  setText($('chats-title'), chats.length === 1 ? 'A chat request' : chats.length + ' chat requests');
  list.replaceChildren(...chats.map((n) => {
    const item = document.createElement('li');
    const node = document.createElement('span');
    node.className = 'unseen';
    node.textContent = 'Node ';
    const words = [node, n.node + ' ' + n.name];
    if (!board.sysop) {
      item.append(...words);
      return item;
    }
    const button = document.createElement('button');
    button.type = 'button';
    button.append(...words);
    button.addEventListener('click', () => send.pick(n.node, true));
    item.append(button);
    return item;
  }));
}

function flash(node) {
  const tr = rowOf(node).tr;
  tr.classList.remove('changed');
  void tr.offsetWidth;  // the flash starts again for a change in its midst
  tr.classList.add('changed');
}

function applyNodes(nodes) {
  const now = Date.now();
  for (const n of nodes) {
    const key = recordKey(n);
    const before = board.seen.get(n.node);
    if (board.loaded && before !== undefined && before !== key) {
      board.since.set(n.node, now);
      flash(n.node);
      if (wantsChat(n) && !JSON.parse(before)[6]) notifyChat(n);
    }
    board.seen.set(n.node, key);
  }
  board.nodes = nodes;
  board.loaded = true;
  renderNodes();
}

// The stream starts with the whole document, then brings the records
// that changed, each whole; after it fell behind ("behind") the whole
// document again. The watch's own events are said to screen readers, and
// a message read or replaced changes the Msg column.
function applyChanged(records) {
  const changed = new Map(records.filter((r) => typeof r.node === 'number').map((r) => [r.node, r]));
  applyNodes(board.nodes.map((n) => changed.get(n.node) ?? n));
}

function applyEvent(e) {
  if (e.event === 'nodes' && Array.isArray(e.nodes)) return applyNodes(e.nodes);
  if (e.event === 'changed' && Array.isArray(e.nodes)) return applyChanged(e.nodes);
  if (Object.hasOwn(News, e.event) && typeof e.node === 'number') announce(News[e.event](e));
  if (e.event === 'behind' || e.event === 'read' || e.event === 'replaced') loadWaiting();
}

// The newest message to each node, as its Msg column tells it.
export async function loadWaiting() {
  if (!board.sysop) return;
  let history;
  try { history = await getJson('/api/history'); } catch { return; }
  board.waiting.clear();
  for (const m of [...history.messages].sort((a, b) => Date.parse(a.time) - Date.parse(b.time))) {
    if (m.result === 'not sent') continue;
    const read = m.read === 'unknown' ? 0 : m.read ? Date.parse(m.read) : null;
    board.waiting.set(m.node, { sent: Date.parse(m.time), read, replaced: m.replaced });
  }
  for (const [node, m] of board.waiting) if (m.replaced) board.waiting.delete(node);
  renderNodes();
}

function setUpNotifications() {
  const button = $('notify');
  if (!('Notification' in window) || Notification.permission !== 'default') return;
  show(button, true);
  button.addEventListener('click', () => Notification.requestPermission().then(() => show(button, false)));
}

export function showNodes(session) {
  board.sysop = session.signed_in;
  headings($('nodes'), Columns);
  show($('board'), true);
  setUpNotifications();
  if (board.sysop) {
    send.setUp({ changed: renderNodes, sent: loadWaiting, nodes: () => board.nodes.map((n) => n.node) });
    loadWaiting();
  }
  follow('/api/events', applyEvent, (s) => s.signed_in || s.public);
  setInterval(renderNodes, 1000);
}
