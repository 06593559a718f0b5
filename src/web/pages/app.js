// The board's pages: one layout (index.html, style.css) and this table
// of them, from which the navigation is made. A page is a row here, its
// address in web/CMakeLists.txt, its section in index.html and a module
// that shows it.
import { $, getJson, say, show } from '/common.js';
import { showHistory } from '/history.js';
import { showNodes } from '/nodes.js';

// Each page: its address, its link, its title, its section, who may see
// it (a reader: anyone with --public), and what shows it.
const Pages = [
  { path: '/', link: 'Who is online', title: 'who is online', section: 'board', need: 'reader', show: showNodes },
  { path: '/history', link: 'History', title: 'messages sent', section: 'history', need: 'sysop', show: showHistory },
];

const maySee = (page, session) => session.signed_in || (page.need === 'reader' && session.public);

// Why a sign-in link was refused, as /signin says it in ?signin=.
const SignInRefusals = {
  token: 'That is not the token.',
  used: 'That sign-in link was used already: each works once.',
  expired: 'That sign-in link is too old: each works for 10 minutes.',
  unknown: 'That is no sign-in link of this board, or a newer one took its place.',
  host: 'That sign-in link was made for another address of this board: open it as it was given.',
  busy: 'Too many wrong sign-ins at once: wait a moment.',
  unavailable: 'The board cannot check sign-in links just now: try again in a moment.',
};

function navigation(page, session) {
  const list = $('pages');
  list.replaceChildren(...Pages.filter((p) => p.need === 'reader' || session.signed_in).map((p) => {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = p.path;
    link.textContent = p.link;
    if (p === page) link.setAttribute('aria-current', 'page');
    item.append(link);
    return item;
  }));
}

async function start() {
  // A sign-in link opens the page itself: the address loses its code, so
  // that a reload or the history never offers it again.
  if (location.pathname === '/signin') history.replaceState(null, '', '/');
  let session;
  try { session = await getJson('/api/session'); } catch {
    say('The server cannot be reached. Trying again…', true);
    return setTimeout(start, 2000);
  }
  const page = Pages.find((p) => p.path === location.pathname) ?? Pages[0];
  document.title = 'Quillomatic: ' + page.title;
  navigation(page, session);
  show($('signout'), session.signed_in);
  show($('signin'), !session.signed_in);
  const refused = new URLSearchParams(location.search).get('signin');
  if (refused !== null) {
    const why = $('signin-refused');
    why.textContent = SignInRefusals[refused] ?? SignInRefusals.unknown;
    show(why, !session.signed_in);
  }
  if (!maySee(page, session)) {
    say('Sign in to see ' + page.title + '.');
    return;
  }
  say('Loading…');
  page.show(session);
}

start();
