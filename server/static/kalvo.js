// The pages' behaviour, served as a file of its own (the pages run no inline script): sortable
// tables, the matings form (its marks, the plan's summary, "mate all remaining dams to", the
// confirmations of dams left unmated, chosen or uploaded), the confirmations, and the advance
// page that follows the advance.
(function () {
  'use strict';
  function cellValue(row, i) {
    var c = row.cells[i];
    if (!c) return '';
    var s = c.querySelector('select');
    // A cell's own text, before any mark inside it.
    var t = s ? s.value : c.firstChild ? c.firstChild.textContent.trim() : '';
    var n = parseFloat(t);
    return isNaN(n) || !/^-?[0-9.]+%?$/.test(t) ? t : n;
  }
  // A sortable table's headings are buttons: a press sorts by the column, again the other way.
  document.querySelectorAll('table.sortable').forEach(function (table) {
    var heads = table.tHead ? table.tHead.rows[0].cells : [];
    Array.prototype.forEach.call(heads, function (th, i) {
      var button = document.createElement('button');
      button.type = 'button';
      button.className = 'sorts';
      while (th.firstChild) button.appendChild(th.firstChild);
      th.appendChild(button);
      button.addEventListener('click', function () {
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows).filter(function (r) {
          return !r.classList.contains('sub');
        });
        var up = th.getAttribute('aria-sort') !== 'ascending';
        Array.prototype.forEach.call(heads, function (h) { h.removeAttribute('aria-sort'); });
        th.setAttribute('aria-sort', up ? 'ascending' : 'descending');
        rows.sort(function (a, b) {
          var x = cellValue(a, i), y = cellValue(b, i);
          var r = typeof x === 'number' && typeof y === 'number' ? x - y
            : String(x).localeCompare(String(y));
          return up ? r : -r;
        });
        rows.forEach(function (r) { body.appendChild(r); });
      });
    });
  });

  var unmatedText = function (n) {
    return n + (n === 1 ? ' dam is' : ' dams are') + ' left unmated; ' +
      (n === 1 ? 'she leaves' : 'they leave') + ' the herd when the year advances. ' +
      'Submit anyway?';
  };
  var form = document.getElementById('matings');
  if (form) matingsForm(form);

  // The matings form: the marks of changed and unmated dams, the plan's summary beside the
  // advice's, the promoted bull offered once a yearling is chosen, and the confirmation.
  function matingsForm(form) {
    var data = JSON.parse(document.getElementById('matings-data').textContent);
    var selects = Array.prototype.slice.call(form.querySelectorAll('select.sire'));
    var promote = document.getElementById('promote');
    var allSire = document.getElementById('all-sire');
    var promoted = String(data.promoted);
    var index = {};  // sire ID -> [his place among the sires, PTA milk]
    data.sires.forEach(function (s, j) { index[String(s[0])] = [j, s[1]]; });
    var percent = function (f) { return (f * 100).toFixed(2) + '%'; };
    var unmated = function () {
      return selects.filter(function (s) { return s.value === ''; }).length;
    };
    var update = function () {
      var mated = 0, milk = 0, f = 0, most = 0, changed = 0, dams = {};
      var young = promote.value === '' ? -1 : data.yearlings.indexOf(Number(promote.value));
      var youngMilk = young < 0 ? 0 : Number(promote.selectedOptions[0].getAttribute('data-milk'));
      selects.forEach(function (s) {
        var row = Number(s.getAttribute('data-row')), v = s.value, tr = s.closest('tr');
        var advice = s.getAttribute('data-advice');
        var isChanged = v !== (advice === '0' ? '' : advice);
        if (isChanged) changed++;
        tr.classList.toggle('changed', isChanged && v !== '');
        tr.classList.toggle('unmated', v === '');
        tr.querySelector('.mark').textContent = v === '' ? 'unmated' : isChanged ? 'changed' : '';
        if (v === '') return;
        var calf;
        if (v === promoted) {
          if (young < 0) return;
          milk += youngMilk;
          calf = data.f[2 * row + 1][young];
        } else {
          if (!index[v]) return;
          milk += index[v][1];
          calf = data.f[2 * row][index[v][0]];
        }
        mated++;
        f += calf;
        most = Math.max(most, calf);
        dams[v] = (dams[v] || 0) + 1;
      });
      document.getElementById('unmated').textContent = String(selects.length - mated);
      document.getElementById('changed').textContent = String(changed);
      document.getElementById('mated').textContent = String(mated);
      document.getElementById('mean-pta').textContent = mated ? (milk / mated).toFixed(1) : '0.0';
      document.getElementById('mean-f').textContent = percent(mated ? f / mated : 0);
      document.getElementById('max-f').textContent = percent(most);
      document.querySelectorAll('#shares tbody tr').forEach(function (tr) {
        var n = dams[tr.getAttribute('data-sire')] || 0;
        var cell = tr.querySelector('.yours');
        cell.textContent = String(n);
        tr.classList.toggle('over', n > data.limit);
        tr.hidden = n === 0 && tr.cells[2].textContent === '0';
      });
    };
    // The promoted bull's ID is offered only with a yearling chosen for promotion; without one,
    // a dam given him is left unmated (and marked).
    var offerPromoted = function () {
      var none = promote.value === '';
      form.querySelectorAll('option[value="' + promoted + '"]').forEach(function (o) {
        o.disabled = none;
        if (none && o.selected) o.parentNode.value = '';
      });
      if (none && allSire.value === promoted) allSire.selectedIndex = 0;
    };
    form.addEventListener('change', function (e) {
      if (e.target === promote) offerPromoted();
      update();
    });
    document.getElementById('mate-all').addEventListener('click', function () {
      selects.forEach(function (s) { if (s.value === '') s.value = allSire.value; });
      update();
    });
    form.addEventListener('submit', function (e) {
      var n = unmated();
      if (n > 0 && !window.confirm(unmatedText(n))) e.preventDefault();
    });
    // An uploaded plan asks the same before it leaves dams unmated: a dam without a sire in
    // the plan, or not in it at all.
    var upload = document.getElementById('upload');
    var file = document.getElementById('plan-file');
    if (upload && file && window.FileReader) {
      var herd = selects.map(function (s) { return s.name.slice(5); });
      upload.addEventListener('submit', function (e) {
        if (upload.getAttribute('data-confirmed') === 'yes' || !file.files.length) return;
        e.preventDefault();
        var reader = new window.FileReader();
        reader.onload = function () {
          var mated = {};
          String(reader.result).split(/\r?\n/).slice(1).forEach(function (line) {
            var cells = line.split(',');
            if (cells.length > 1 && cells[1].trim() !== '') mated[cells[0].trim()] = true;
          });
          var n = herd.filter(function (d) { return !mated[d]; }).length;
          if (n > 0 && !window.confirm(unmatedText(n))) return;
          upload.setAttribute('data-confirmed', 'yes');
          upload.submit();
        };
        reader.readAsText(file.files[0]);
      });
    }
    offerPromoted();
    update();
  }

  // The advance page asks for the advance's state every second while it runs (every five
  // otherwise, so that an advance at the deadline shows too) and updates its rows in place; a
  // new advance, with other rows, loads the page again.
  var advance = document.getElementById('advance-rows');
  if (advance && window.fetch) {
    var state = document.getElementById('advance-state');
    var body = advance.tBodies[0];
    var poll = function () {
      window.fetch('/instructor/advance.json', {credentials: 'same-origin', cache: 'no-store'})
        .then(function (r) { return r.ok ? r.json() : null; })
        .then(function (data) {
          if (!data) return;
          if (data.rows.length !== body.rows.length) { window.location.reload(); return; }
          state.textContent = data.state;
          data.rows.forEach(function (d, i) {
            var tr = body.rows[i];
            if (tr.getAttribute('data-directory') !== d.directory) return;
            tr.className = d.state;
            tr.querySelector('.from').textContent = String(d.year);
            tr.querySelector('.state').textContent = d.state;
            tr.querySelector('.decisions').textContent = d.decisions;
            tr.querySelector('.message').textContent = d.message;
          });
          window.setTimeout(poll, data.state.indexOf('running') === 0 ? 1000 : 5000);
        })
        .catch(function () { window.setTimeout(poll, 5000); });
    };
    window.setTimeout(poll, 1000);
  }

  document.querySelectorAll('button.confirm').forEach(function (b) {
    b.form.addEventListener('submit', function (e) {
      if (!window.confirm(b.getAttribute('data-confirm'))) e.preventDefault();
    });
  });
})();
