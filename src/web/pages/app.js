// The board's pages: the node list kept live from /api/events, the send
// form and the history. Every text from the board goes in as textContent,
// never as markup.
'use strict';

const $ = (id) => document.getElementById(id);

function cell(text, className) {
  const td = document.createElement('td');
  td.textContent = text;
  if (className) td.className = className;
  return td;
}

function show(element, visible) { element.hidden = !visible; }

function say(text, problem) {
  const status = $('status');
  status.textContent = text;
  status.classList.toggle('problem', Boolean(problem));
}

// "5s", "12m", "3h", "2d", as the overview shows an age.
function age(ms) {
  const s = Math.max(0, Math.floor(ms / 1000));
  for (const [unit, size] of [['d', 86400], ['h', 3600], ['m', 60]]) if (s >= size) return Math.floor(s / size) + unit;
  return s + 's';
}

async function getJson(path) {
  const response = await fetch(path, { credentials: 'same-origin', cache: 'no-store' });
  if (!response.ok) throw new Error(path + ': ' + response.status);
  return response.json();
}

// ---- the node list ----

const board = {
  nodes: [],            // the document's records, node 1 first
  seen: new Map(),      // node -> the record as last shown, to tell a change
  since: new Map(),     // node -> when its record last changed on this page
  waiting: new Map(),   // node -> {sent, read} from the history
  loaded: false,
};

// What the rows show of a record; a change of any of them is a change.
function recordKey(n) {
  return JSON.stringify([n.online, n.name, n.status, n.status_text, n.location, n.baud, n.wants_chat]);
}

function msgText(node, now) {
  const message = board.waiting.get(node);
  if (!message) return '';
  if (message.read) return now - message.read < 60000 ? 'read' : '';
  return 'wait ' + age(now - message.sent);
}

function notifyChat(n) {
  if (!('Notification' in window) || Notification.permission !== 'granted') return;
  new Notification('Node ' + n.node + ' wants to chat!', { body: n.name });
}

function applyNodes(nodes) {
  const now = Date.now();
  for (const n of nodes) {
    const key = recordKey(n);
    const before = board.seen.get(n.node);
    if (board.loaded && before !== undefined && before !== key) {
      board.since.set(n.node, now);
      if (n.online && n.wants_chat && !JSON.parse(before)[6]) notifyChat(n);
    }
    board.seen.set(n.node, key);
  }
  board.nodes = nodes;
  board.loaded = true;
  renderNodes();
}

function renderNodes() {
  const body = $('nodes').tBodies[0];
  const now = Date.now();
  const rows = board.nodes.map((n) => {
    const tr = document.createElement('tr');
    tr.dataset.node = n.node;
    const chat = n.online && n.wants_chat;
    tr.className = n.online ? (chat ? 'chat' : 'online') : 'idle';
    const since = board.since.get(n.node);
    tr.append(cell(String(n.node), 'number'),
      cell(n.online ? n.name : 'waiting for a call'),
      cell(n.online ? n.status_text : ''),
      cell(n.online ? n.location : ''),
      cell(n.online ? String(n.baud) : '', 'number'),
      cell(chat ? 'Chat' : ''),
      cell(msgText(n.node, now)),
      cell(since === undefined ? '-' : age(now - since)));
    return tr;
  });
  body.replaceChildren(...rows);
}

// The stream starts with the whole document, then brings the records
// that changed, each whole; after it fell behind ("behind") the whole
// document again. The watch's own events say nothing the records do not,
// but for the messages read.
function applyChanged(records) {
  const changed = new Map(records.filter((r) => typeof r.node === 'number').map((r) => [r.node, r]));
  applyNodes(board.nodes.map((n) => changed.get(n.node) ?? n));
}

function applyEvent(e) {
  if (e.event === 'nodes' && Array.isArray(e.nodes)) return applyNodes(e.nodes);
  if (e.event === 'changed' && Array.isArray(e.nodes)) return applyChanged(e.nodes);
  if (e.event === 'behind' || e.event === 'read' || e.event === 'replaced') return loadWaiting();
}

function follow() {
  const events = new EventSource('/api/events');
  events.onopen = () => say('Live: the list follows the board.');
  events.onmessage = (m) => {
    let e;
    try { e = JSON.parse(m.data); } catch { return; }
    applyEvent(e);
  };
  events.onerror = () => {
    if (events.readyState === EventSource.CLOSED) {
      say('The board cannot be followed; trying again…', true);
      setTimeout(follow, 2000);
    } else {
      say('Connection lost; trying again…', true);
    }
  };
}

// The newest message to each node, as its Msg column tells it.
async function loadWaiting() {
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

function setUpSend() {
  const form = $('send-form');
  const all = form.elements.all;
  all.addEventListener('change', () => {
    form.elements.nodes.disabled = all.checked;
    form.elements.nodes.required = !all.checked;
  });
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const result = $('send-result');
    const nodes = all.checked ? 'all' : form.elements.nodes.value.replace(/\s+/g, '');
    result.textContent = 'Sending…';
    result.classList.remove('problem');
    let answer;
    try {
      const response = await fetch('/api/send', {
        method: 'POST',
        credentials: 'same-origin',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ nodes, text: form.elements.text.value }),
      });
      answer = await response.json();
    } catch (e) {
      answer = { error: 'the server did not answer' };
    }
    result.textContent = sendSummary(answer);
    result.classList.toggle('problem', Boolean(answer.error) || (answer.not_sent || []).length > 0);
    loadWaiting();
  });
}

function sendSummary(answer) {
  if (answer.error) return 'NOT SENT - ' + answer.error;
  const parts = [];
  if (answer.sent.length) parts.push('Message sent to ' + (answer.sent.length === 1 ? 'node ' : 'nodes ') + answer.sent.join(', ') + '.');
  if (answer.replaced.length) parts.push('It replaced one not yet seen on ' + answer.replaced.join(', ') + '.');
  for (const n of answer.not_sent) parts.push('NOT SENT to ' + n.node + ' - ' + n.reason);
  for (const note of answer.notes) parts.push(note);
  return parts.join(' ');
}

function setUpNotifications() {
  const button = $('notify');
  if (!('Notification' in window) || Notification.permission !== 'default') return;
  show(button, true);
  button.addEventListener('click', () => Notification.requestPermission().then(() => show(button, false)));
}

// ---- the history ----

function messageState(m, now) {
  if (m.result === 'not sent') return 'NOT SENT - ' + (m.reason || '');
  if (m.replaced) return 'replaced';
  // A message read while no program looked was read at a time nobody knows.
  if (m.read) return m.read === 'unknown' ? 'read' : 'read after ' + age(Date.parse(m.read) - Date.parse(m.time));
  return 'waiting ' + age(now - Date.parse(m.time));
}

async function showHistory() {
  const history = await getJson('/api/history');
  const now = Date.now();
  const rows = [...history.messages]
    .sort((a, b) => Date.parse(b.time) - Date.parse(a.time))
    .map((m) => {
      const tr = document.createElement('tr');
      tr.append(cell(new Date(m.time).toLocaleString()), cell(String(m.node), 'number'),
        cell(m.caller ?? ''), cell((m.lines || [])[0] ?? ''), cell(messageState(m, now)));
      return tr;
    });
  $('messages').tBodies[0].replaceChildren(...rows);
  show($('history'), true);
  say(rows.length ? rows.length + (rows.length === 1 ? ' message' : ' messages') + ', newest first.' : 'No message sent yet.');
}

// ---- start ----

async function start() {
  let session;
  try { session = await getJson('/api/session'); } catch (e) {
    say('The server did not answer.', true);
    return;
  }
  for (const element of document.querySelectorAll('.sysop')) show(element, session.signed_in);
  // One page for both addresses: /history shows the messages sent.
  const page = location.pathname === '/history' ? 'history' : 'nodes';
  document.title = 'Quillomatic: ' + (page === 'history' ? 'messages sent' : 'who is online');
  for (const link of document.querySelectorAll('nav a')) {
    if (link.dataset.page === page) link.setAttribute('aria-current', 'page');
  }
  show($('signin'), !session.signed_in);
  if (new URLSearchParams(location.search).has('signin-failed')) show($('signin-failed'), true);
  if (page === 'history') {
    if (session.signed_in) showHistory().catch(() => say('The history cannot be read.', true));
    else say('Sign in to see the messages sent.');
    return;
  }
  if (!session.signed_in && !session.public) {
    say('Sign in to see who is online.');
    return;
  }
  show($('board'), true);
  setUpNotifications();
  if (session.signed_in) {
    show($('send'), true);
    setUpSend();
    loadWaiting();
  }
  follow();
  setInterval(renderNodes, 1000);
}

start();
