// The pages' behaviour, served as a file of its own (the pages run no inline script): sortable
// tables, the count of dams left unmated, "mate all remaining dams to", the confirmations, and
// the advance page that follows the advance.
(function () {
  'use strict';
  function cellValue(row, i) {
    var c = row.cells[i];
    if (!c) return '';
    var s = c.querySelector('select');
    var t = s ? s.value : c.textContent.trim();
    var n = parseFloat(t);
    return isNaN(n) || !/^-?[0-9.]+%?$/.test(t) ? t : n;
  }
  document.querySelectorAll('table.sortable').forEach(function (table) {
    var heads = table.tHead ? table.tHead.rows[0].cells : [];
    Array.prototype.forEach.call(heads, function (th, i) {
      th.classList.add('sorts');
      th.addEventListener('click', function () {
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows).filter(function (r) {
          return !r.classList.contains('sub');
        });
        var up = th.getAttribute('data-order') !== 'up';
        Array.prototype.forEach.call(heads, function (h) { h.removeAttribute('data-order'); });
        th.setAttribute('data-order', up ? 'up' : 'down');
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

  var form = document.getElementById('matings');
  if (form) {
    var selects = form.querySelectorAll('select.sire');
    var shown = document.getElementById('unmated');
    var unmated = function () {
      var n = 0;
      selects.forEach(function (s) { if (s.value === '') n++; });
      return n;
    };
    var update = function () { shown.textContent = String(unmated()); };
    selects.forEach(function (s) { s.addEventListener('change', update); });
    document.getElementById('mate-all').addEventListener('click', function () {
      var sire = document.getElementById('all-sire').value;
      selects.forEach(function (s) { if (s.value === '') s.value = sire; });
      update();
    });
    form.addEventListener('submit', function (e) {
      var n = unmated();
      if (n > 0 && !window.confirm(n + ' dams are left unmated; they leave the herd at the ' +
                                   'next run. Submit anyway?')) e.preventDefault();
    });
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
