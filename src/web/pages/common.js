// What every page of the board shares: its elements, its words to the
// sysop and to screen readers, the server's documents and the event
// stream kept open across the server's absences. Every text from the
// board goes in as textContent, never as markup.

export const $ = (id) => document.getElementById(id);

export function show(element, visible) { element.hidden = !visible; }

// A text set only when it differs: a row updated every second keeps its
// elements, and with them the focus and what a screen reader is on.
export function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// The page's line of how it stands: live, lost, back.
export function say(text, problem) {
  const status = $('status');
  setText(status, text);
  status.classList.toggle('problem', Boolean(problem));
}

// What changed on the board, for screen readers: the live region keeps
// the last few, so that one said while another is read is not lost.
const MostNews = 5;
export function announce(text) {
  const news = $('news');
  const line = document.createElement('p');
  line.textContent = text;
  news.append(line);
  while (news.childElementCount > MostNews) news.firstElementChild.remove();
}

// "5s", "12m", "3h", "2d", as the overview shows an age.
export function age(ms) {
  const s = Math.max(0, Math.floor(ms / 1000));
  for (const [unit, size] of [['d', 86400], ['h', 3600], ['m', 60]]) if (s >= size) return Math.floor(s / size) + unit;
  return s + 's';
}

// "1", "1 and 4", "1, 4 and 6".
export function listed(items) {
  const words = items.map(String);
  return words.length < 2 ? words.join('') : words.slice(0, -1).join(', ') + ' and ' + words.at(-1);
}

// A table's headings from its columns ({head, className}).
export function headings(table, columns) {
  table.tHead.rows[0].replaceChildren(...columns.map((column) => {
    const th = document.createElement('th');
    th.scope = 'col';
    th.className = column.className;
    th.textContent = column.head;
    return th;
  }));
}

export class Unreachable extends Error {}

export async function getJson(path) {
  let response;
  try {
    response = await fetch(path, { credentials: 'same-origin', cache: 'no-store' });
  } catch {
    throw new Unreachable(path);
  }
  if (!response.ok) throw new Error(path + ': ' + response.status);
  return response.json();
}

// The words of the stream's moments, for the status line.
const Following = {
  live: ['Live: the page follows the board.', false],
  lost: ['The server cannot be reached: what you see may be out of date. Trying again…', true],
  back: ['Back: the page follows the board again.', false],
};

// Follows an event stream whatever happens to the server: the browser
// reconnects by itself while the server is away; a stream the server
// refused (it restarted, the session ended) is tried again once the
// session says the page may still read it, and the page starts afresh
// when it may not.
export function follow(path, onEvent, mayRead) {
  let lost = false;
  const lose = () => {
    if (!lost) say(...Following.lost);
    lost = true;
  };
  const open = () => {
    const events = new EventSource(path);
    events.onopen = () => {
      say(...(lost ? Following.back : Following.live));
      lost = false;
    };
    events.onmessage = (m) => {
      let e;
      try { e = JSON.parse(m.data); } catch { return; }
      onEvent(e);
    };
    events.onerror = () => {
      lose();
      if (events.readyState === EventSource.CLOSED) setTimeout(retry, 2000);
    };
  };
  const retry = async () => {
    let session;
    try { session = await getJson('/api/session'); } catch { return setTimeout(retry, 2000); }
    if (mayRead(session)) open();
    else location.reload();
  };
  open();
}
