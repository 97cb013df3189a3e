/* The main page's details of the selected replay: asking the native side for the
   match data of each replay, the chosen one and the rows in view first, and
   drawing the details pane (the banner, both teams, the file's path and its
   action buttons). */
'use strict';

(function (page) {
  const TB = window.TB;
  const { state, str, PATH } = page;

  // Answers come back as they are ready, each naming its file; a few in
  // flight keep the native side busy without a click waiting behind a long
  // queue.
  const MAX_IN_FLIGHT = 2;

  /* Asks for a replay's details soon: a chosen one or a new one goes before
     the rows in view and the rest. */
  function queueDetails(rec) {
    const d = state.details;
    if (!d.soon.includes(rec.path)) d.soon.push(rec.path);
    pumpDetails();
  }

  /* A listed replay whose file changed after it was read (a writer that went
     on in pieces, or one still at work when the list was made): its row is
     asked again. An answer still on its way may be of the old content, so
     such a row is asked again once that answer is in. */
  function onReplayChanged(path) {
    const wasWriting = state.writing.delete(path);
    const rec = state.byPath.get(path);
    if (!rec) return;
    // The mark of an earlier failure was of the old content.
    rec.failedBefore = false;
    // A row not asked yet is read in its turn, as the file is by then; one
    // passed over while its file was written is read now.
    if (rec.status === 'none') {
      if (wasWriting) queueDetails(rec);
      return;
    }
    if (rec.status === 'loading') rec.changedSinceAsked = true;
    else askAgain(rec);
  }

  function askAgain(rec) {
    forgetAnswer(rec);
    queueDetails(rec);
  }

  /* A replay whose file is still being written (another piece came, or a
     read met a part of it): its row says so, without a failure, and waits
     for the change notice that comes once the file has settled. An answer
     on its way meanwhile is of a part and is let go. */
  function onReplayWriting(path) {
    state.writing.add(path);
    const rec = state.byPath.get(path);
    if (rec && rec.status !== 'loading') forgetAnswer(rec);
  }

  function forgetAnswer(rec) {
    if (page.isFilled(rec)) state.details.filled--;
    rec.status = 'none';
    rec.doc = null;
    rec.summary = null;
    rec.error = '';
    if (rec.el) page.fillRow(rec);
    if (state.selected === rec.path) renderDetail();
  }

  /* The beginnings of the native side's texts for failures that are no fault
     of the file: the temporary folder could not be used, or the reading
     program could not be started. Neither says anything of the file, and
     either may pass (space freed, a process ended). */
  const PASSING_FAILURES = ['临时文件夹无法使用：', '录像读取程序无法启动'];

  function failedInPassing(rec) {
    return !!rec && rec.status === 'error' && PASSING_FAILURES.some((p) => rec.error.startsWith(p));
  }

  /* A read that worked shows that what failed the others may have passed:
     the rows that failed so are read again, in the list's usual order. */
  function readPassingFailuresAgain() {
    let any = false;
    for (const rec of state.rows) {
      if (!failedInPassing(rec)) continue;
      forgetAnswer(rec);
      any = true;
    }
    if (!any) return;
    // The cursors only move forward: the rows now wanting their details
    // may lie behind them.
    state.details.cursor = 0;
    state.details.restCursor = 0;
  }

  function wantsDetails(rec) {
    return !!rec && rec.status === 'none' && !state.writing.has(rec.path);
  }

  /* The next replay to ask for: the chosen one, then those asked for soon,
     then the rows in view, then the others in the order shown, then every
     listed replay the search hides (a search by hero, player or map can only
     find what has been read), and last the files that could not be read at
     an earlier start: a damaged file can keep the reader busy for seconds. */
  function nextToAsk() {
    const d = state.details;
    const chosen = state.selected && state.byPath.get(state.selected);
    if (wantsDetails(chosen)) return chosen;
    while (d.soon.length) {
      const rec = state.byPath.get(d.soon.shift());
      if (wantsDetails(rec)) return rec;
    }
    for (const rec of page.rowsInView()) {
      if (wantsDetails(rec) && !rec.failedBefore) return rec;
    }
    // The cursors only move forward, so that filling the whole list walks it
    // once; the list's every change (a new order, a search, a row added or
    // taken out) puts them back to the start.
    const next = walk(state.order, 'cursor') || walk(state.rows, 'restCursor');
    if (next) return next;
    while (d.late.length) {
      const rec = d.late.shift();
      if (wantsDetails(rec) && state.byPath.get(rec.path) === rec) return rec;
    }
    return null;
  }

  /* The next row of `rows` from the cursor named `cursor` on that wants its
     details; the files that failed at an earlier start are put by for last. */
  function walk(rows, cursor) {
    const d = state.details;
    for (; d[cursor] < rows.length; d[cursor]++) {
      const rec = rows[d[cursor]];
      if (!wantsDetails(rec)) continue;
      if (!rec.failedBefore) return rec;
      if (!d.late.includes(rec)) d.late.push(rec);
    }
    return null;
  }

  function pumpDetails() {
    const d = state.details;
    while (d.inflight.length < MAX_IN_FLIGHT) {
      const rec = nextToAsk();
      if (!rec) break;
      rec.status = 'loading';
      d.inflight.push(rec.path);
      TB.send('tb.action.get_replay_details', [rec.path]);
    }
    // While answers stream in, the count is shown a few times a second; the
    // last answer shows at once that the reading is over.
    if (d.inflight.length) page.renderStatusSoon();
    else page.renderStatus();
  }

  /* The record an answer belongs to: the one of the path the answer names
     (answers come in any order), or of the name a rename gave it since its
     request went. Null for a replay no longer listed. */
  function answeredRecord(asked) {
    const d = state.details;
    const now = d.renamed.get(asked) || asked;
    d.renamed.delete(asked);
    const at = now ? d.inflight.indexOf(now) : -1;
    if (at >= 0) d.inflight.splice(at, 1);
    return (now && state.byPath.get(now)) || null;
  }

  function onReplayDetails(parsed, text, gone, asked) {
    const parsedDoc = parsed ? TB.parseJson(text) : null;
    const doc = TB.isObject(parsedDoc) ? parsedDoc : null;
    const rec = answeredRecord(asked);
    if (rec && !gone && state.writing.has(rec.path)) {
      rec.changedSinceAsked = false;
      forgetAnswer(rec);
    } else if (rec && gone && !doc) {
      // Only the row the player looks at is worth words; the others just go.
      page.forgetGone(rec.path, state.selected !== rec.path);
    } else if (rec) {
      const wasFilled = page.isFilled(rec);
      if (doc) {
        rec.doc = doc;
        rec.error = '';
        rec.status = 'ok';
        rec.summary = page.summarise(rec);
      } else {
        rec.status = 'error';
        // The native side's own words, kept as the failure's code.
        rec.error = parsed ? '录像信息无法读取' : text;
        rec.doc = null;
        rec.summary = null;
      }
      if (!wasFilled) state.details.filled++;
      if (doc) readPassingFailuresAgain();
      if (rec.changedSinceAsked) {
        rec.changedSinceAsked = false;
        askAgain(rec);
        return;
      }
      if (rec.el) page.fillRow(rec);
      // A row the page chose for the player that turns out unreadable gives
      // way to the next one that can be read.
      if (state.selected === rec.path && rec.status === 'error' && state.selectedByPage) page.chooseForPlayer();
      if (state.selected === rec.path) renderDetail();
      if (state.sort.key !== 'date' || state.search) page.scheduleOrder();
    }
    pumpDetails();
  }

  /* What a row without its details yet waits for. */
  function waitText(rec) {
    return state.writing.has(rec.path) ? page.WRITING_TEXT : '正在读取对局信息…';
  }

  function renderDetail() {
    if (!page.ui) return;
    const box = page.ui.detail;
    box.textContent = '';
    const rec = state.selected ? state.byPath.get(state.selected) : null;
    if (!rec) {
      box.append(
        TB.el('div', { class: 'detail-empty' }, [
          TB.el('div', { class: 'detail-empty-mark' }, [TB.icon(PATH.film)]),
          TB.el('div', {
            class: 'state-title',
            text: state.rows.length ? '选择一个录像查看对局详情' : state.listStatus === 'loading' ? '' : '暂无录像',
          }),
        ])
      );
      return;
    }

    const doc = rec.status === 'ok' ? rec.doc : null;
    const map = doc ? str(doc.mapName) : '';
    const banner = TB.el('div', { class: 'detail-banner' + (doc ? '' : ' plain') });
    if (map) banner.style.setProperty('--hue', String(page.hueOf(map)));
    const metas = [];
    if (doc) {
      metas.push(meta(PATH.calendar, str(doc.file_time) || page.shortDate(rec.date)));
      metas.push(meta(PATH.clock, TB.formatDuration(doc.duration)));
      if (str(doc.ver)) metas.push(meta(PATH.tag, str(doc.ver)));
      if (doc.replay_type === 0) metas.push(TB.el('span', { class: 'tb-tag', text: '人机对战' }));
      const r = page.resultOf(rec);
      if (r === 'win') metas.push(TB.el('span', { class: 'tb-tag win', text: '我方胜利' }));
      if (r === 'loss') metas.push(TB.el('span', { class: 'tb-tag loss', text: '我方失败' }));
    }
    banner.append(
      page.mapTile(map, rec.status === 'error'),
      TB.el('div', { class: 'banner-text' }, [
        TB.el('div', { class: 'banner-title tb-selectable', text: rec.title }),
        TB.el('div', {
          class: 'banner-map',
          text: map || (doc ? page.UNKNOWN_MAP : rec.status === 'error' ? '无法读取对局信息' : waitText(rec)),
        }),
        TB.el('div', { class: 'banner-meta' }, metas),
      ])
    );
    box.append(banner);

    if (doc) {
      box.append(renderTeams(rec));
    } else if (rec.status === 'error') {
      const words = failureWords(rec.error);
      box.append(
        TB.el('div', { class: 'detail-error' }, [
          TB.el('div', { class: 'state-title err', text: words.title }),
          TB.el('div', { class: 'detail-error-text', text: words.text }),
          TB.el('div', { class: 'tb-faint', text: '这个文件无法播放或上传，仍可以重命名或删除。' }),
          rec.error ? TB.el('div', { class: 'detail-error-code tb-selectable', text: '错误信息：' + rec.error }) : null,
        ])
      );
    } else {
      box.append(
        TB.el('div', { class: 'detail-loading' }, [
          TB.el('span', { class: 'tb-spinner' }),
          TB.el('span', { text: waitText(rec) }),
        ])
      );
    }

    const uploadingNow = state.uploads.active === rec.path;
    // Neither the game nor the server can do anything with a file that cannot be read.
    const unreadable = rec.status === 'error' || state.writing.has(rec.path);
    box.append(
      TB.el('div', { class: 'detail-path tb-selectable', title: rec.path }, page.isolatedNodes(shownPath(rec.path))),
      TB.el('div', { class: 'detail-actions' }, [
        actionButton('播放录像', PATH.play, 'primary', () => page.play(rec), rec.busy || unreadable || page.isWaitingForGame()),
        // A file on its way to the server is left where it is until the upload ends.
        actionButton('重命名', PATH.edit, '', () => page.rename(rec), rec.busy || uploadingNow),
        actionButton('上传', PATH.upload, '', () => page.upload(rec), rec.busy || unreadable || page.isUploading(rec.path)),
        TB.el('span', { class: 'tb-spacer' }),
        actionButton('删除', PATH.trash, 'danger', () => page.remove(rec), rec.busy || uploadingNow),
      ])
    );
  }

  /* A replay's path as the details show it: the file's title isolated, so
     that bidirectional controls in it cannot turn its folder or extension
     around. */
  function shownPath(path) {
    const name = TB.titleOf(path);
    const at = path.length - TB.baseName(path).length;
    return path.slice(0, at) + page.isolate(name) + path.slice(at + name.length);
  }

  /* What a failed read means to a player; the native side's text (which
     carries its code) is shown beside it in small type. */
  function failureWords(error) {
    if (error === '文件不存在！') {
      return { title: '找不到这个录像文件', text: '文件可能已被移动、删除或无法打开。' };
    }
    if (error === page.UNREACHABLE_TEXT) {
      return { title: '无法打开这个录像文件', text: '文件仍在录像文件夹中，但无法按它的名字打开。可以在文件管理器中为它改名。' };
    }
    // The client's own temporary folder failed: the file is not to blame.
    if (error.startsWith('临时文件夹无法使用：')) {
      return {
        title: '临时文件夹无法使用',
        text: '客户端无法在临时文件夹中读取录像，录像文件本身没有问题。请检查磁盘空间和 TMPDIR 设置。',
      };
    }
    // No reading program could be started just now (too many programs
    // running): the file is not to blame either.
    if (error.startsWith('录像读取程序无法启动')) {
      return {
        title: '录像暂时无法读取',
        text: '客户端现在无法启动录像读取程序（系统中运行的程序可能过多），录像文件本身没有问题，稍后会再次读取。',
      };
    }
    // The native side gives no words of its own only for a sound file of a
    // game that has no winner and loser.
    if (error === '') {
      return { title: '对局没有胜负结果', text: '录像中没有同时记录胜方和负方，无法读取对局信息。' };
    }
    return {
      title: '录像文件已损坏或不完整',
      text: '文件内容有误，无法读取对局信息。可能是下载或复制时出错，或者游戏没有写完这个文件。',
    };
  }

  function meta(iconPath, text) {
    return TB.el('span', { class: 'meta num' }, [TB.icon(iconPath), TB.el('span', { text })]);
  }

  function actionButton(label, iconPath, kind, onclick, disabled) {
    const b = TB.el('button', { class: 'tb-btn ' + kind, onclick }, [TB.icon(iconPath), TB.el('span', { text: label })]);
    b.disabled = !!disabled;
    return b;
  }

  function renderTeams(rec) {
    const me = page.ownPlayer(rec);
    const teams = [[], []];
    for (const p of page.playersOf(rec)) {
      if (!p.observe && (p.team === 0 || p.team === 1)) teams[p.team].push(p);
    }
    const wrap = TB.el('div', { class: 'teams' });
    const names = ['蓝队', '红队'];
    for (let t = 0; t < 2; t++) {
      const won = teams[t].some((p) => p.result === 1);
      const lost = teams[t].some((p) => p.result === 2);
      const head = TB.el('div', { class: 'team-head' }, [
        TB.el('span', { class: 'team-name', text: names[t] }),
        TB.el('span', { class: 'tb-spacer' }),
        won ? TB.el('span', { class: 'team-result win' }, [TB.icon(PATH.crown), TB.el('span', { text: '胜利' })]) : null,
        !won && lost ? TB.el('span', { class: 'team-result loss', text: '失败' }) : null,
      ]);
      const list = TB.el('div', { class: 'team-players' });
      for (const p of teams[t]) {
        const hero = str(p.heroName);
        const tag = str(p.battleTag);
        list.append(
          TB.el('div', { class: 'player' + (p === me ? ' me' : '') }, [
            TB.el('div', { class: 'hero-tile', text: page.initials(hero || str(p.playerName)) }),
            TB.el('div', { class: 'player-main' }, [
              TB.el('div', { class: 'hero-name', text: hero || '未知英雄' }),
              TB.el('div', { class: 'player-name tb-selectable' }, [
                TB.el('span', { class: 'player-name-text', text: str(p.playerName) }),
                tag ? TB.el('span', { class: 'battle-tag num', text: '#' + tag }) : null,
              ]),
            ]),
            p === me ? TB.el('span', { class: 'tb-tag accent', text: '我' }) : null,
          ])
        );
      }
      if (!teams[t].length) list.append(TB.el('div', { class: 'tb-faint team-empty', text: '没有玩家' }));
      wrap.append(TB.el('div', { class: 'team team-' + t + (won ? ' won' : '') }, [head, list]));
    }
    return wrap;
  }

  Object.assign(page, {
    queueDetails,
    pumpDetails,
    onReplayDetails,
    onReplayChanged,
    failedInPassing,
    askAgain,
    onReplayWriting,
    renderDetail,
    shownPath,
  });
})(window.MainPage);
