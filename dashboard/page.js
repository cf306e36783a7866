// Draws the dashboard from the figures embedded in the page (the JSON block #kalvo-data), with
// d3: every chart is SVG whose data points are circles carrying their series, year and value,
// so the page prints sharply and what it shows can be read back from its DOM.
//
// With many students every chart of the course draws each student's herd 1 as a thin grey line;
// the student chosen in the ranking (a click on a row, a line or a point, or #student=NAME in
// the address) is drawn in colour, and so is the one under the pointer while it is there.
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('kalvo-data').textContent);
  var root = d3.select('#dashboard');
  var number = d3.format(',.2f');
  var colours = {
    herd1: '#1f4e9c', mean: '#6b6b6b', best: '#d9731a',
    'kcn-herd1': '#1f4e9c', 'kcn-mean': '#7fa3d9', 'blg-herd1': '#2e8b3a', 'blg-mean': '#94c99b'
  };
  var grey = '#c8c8c8', highlight = '#d62728';
  function colour(key) { return colours[key] || highlight; }
  function show(v) { return v === null || v === undefined ? '\u2013' : number(v); }
  function isStudent(key) { return /^student\d+$/.test(key); }

  // Ticks of a value axis that fall on multiples of `step`, the steps the values come in (0.01
  // for the two decimals of the trend file, 1 for counts), never finer.
  function valueTicks(extent, step) {
    var lo = extent[0], hi = extent[1];
    if (lo === hi) { lo -= step; hi += step; }
    var fine = d3.scale.linear().domain([lo, hi]).ticks(5);
    var s = fine.length > 1 ? fine[1] - fine[0] : step;
    s = Math.max(step, Math.round(s / step) * step);
    var first = Math.floor(lo / s + 1e-9), last = Math.ceil(hi / s - 1e-9);
    if (first === last) { first -= 1; last += 1; }
    var decimals = Math.max(0, Math.ceil(-Math.log(s) / Math.LN10 - 1e-9));
    var values = [];
    for (var i = first; i <= last; i++) values.push(+(i * s).toFixed(decimals));
    return {domain: [values[0], values[values.length - 1]], values: values,
      format: d3.format(',.' + decimals + 'f')};
  }

  function caption(fig, chart) {
    fig.append('figcaption').text(chart.title + (chart.unit ? ' (' + chart.unit + ')' : ''));
    if (chart.note) fig.append('p').attr('class', 'note').text(chart.note);
  }

  var m = {top: 12, right: 16, bottom: 38, left: 70}, w = 460, h = 230;
  function frame(fig, label) {
    return fig.append('svg')
      .attr('viewBox', '0 0 ' + (w + m.left + m.right) + ' ' + (h + m.top + m.bottom))
      .attr('role', 'img').attr('aria-label', label)
      .append('g').attr('transform', 'translate(' + m.left + ',' + m.top + ')');
  }

  // The charts that draw one line per student, to be painted when the choice changes.
  var courseCharts = [];
  var chosen = null, hovered = null;
  var labels = {};

  function lineChart(parent, chart, years) {
    var course = chart.series.length > 0 && isStudent(chart.series[0].key);
    var fig = parent.append('figure').attr('class', 'chart' + (course ? ' course' : ''))
      .attr('data-chart', chart.id);
    caption(fig, chart);
    var svg = frame(fig, chart.title);
    var values = [];
    chart.series.forEach(function (s) {
      s.values.forEach(function (v) { if (v !== null) values.push(v); });
    });
    var xd = d3.extent(years);
    if (xd[0] === xd[1]) xd = [xd[0] - 1, xd[1] + 1];
    var ticks = valueTicks(values.length ? d3.extent(values) : [0, 1], chart.step || 0.01);
    var x = d3.scale.linear().domain(xd).range([0, w]);
    var y = d3.scale.linear().domain(ticks.domain).range([h, 0]);
    var xAxis = d3.svg.axis().scale(x).orient('bottom').tickFormat(d3.format('d'));
    if (years.length <= 15) xAxis.tickValues(years); else xAxis.ticks(10);
    svg.append('g').attr('class', 'gridlines')
      .call(d3.svg.axis().scale(y).orient('left').tickValues(ticks.values).tickSize(-w)
        .tickFormat(''));
    svg.append('g').attr('class', 'axis x').attr('transform', 'translate(0,' + h + ')').call(xAxis)
      .append('text').attr('class', 'label').attr('x', w).attr('y', 32).attr('text-anchor', 'end')
      .text('year');
    svg.append('g').attr('class', 'axis y').attr('data-ticks', ticks.values.join(' '))
      .call(d3.svg.axis().scale(y).orient('left').tickValues(ticks.values)
        .tickFormat(ticks.format));
    var line = d3.svg.line()
      .defined(function (d) { return d.value !== null; })
      .x(function (d) { return x(d.year); }).y(function (d) { return y(d.value); });
    chart.series.forEach(function (s) {
      var points = s.values.map(function (v, i) { return {year: years[i], value: v}; });
      var g = svg.append('g').attr('class', 'series series-' + (course ? 'student' : s.key))
        .attr('data-series', s.key);
      if (course) g.attr('data-student', s.name);
      else g.style('stroke', colour(s.key)).style('fill', colour(s.key));
      g.append('path').attr('class', 'line').attr('d', line(points)).style('fill', 'none');
      g.selectAll('circle').data(points.filter(function (d) { return d.value !== null; }))
        .enter().append('circle').attr('class', 'point').attr('r', course ? 2 : 3)
        .attr('cx', function (d) { return x(d.year); }).attr('cy', function (d) { return y(d.value); })
        .attr('data-series', s.key)
        .attr('data-year', function (d) { return d.year; })
        .attr('data-value', function (d) { return d.value; })
        .append('title').text(function (d) { return s.name + ', year ' + d.year + ': ' + show(d.value); });
      if (course) {
        g.on('mouseover', function () { hover(s.key); })
          .on('mouseout', function () { hover(null); })
          .on('click', function () { choose(s.key); });
      }
    });
    var legend = fig.append('ul').attr('class', 'legend');
    if (course) {
      // Two entries, whatever the number of students.
      var li = legend.append('li').attr('class', 'legend-students');
      li.append('span').attr('class', 'swatch').style('background', grey);
      li.append('span').text('herd 1 of each student');
      li = legend.append('li').attr('class', 'legend-chosen');
      li.append('span').attr('class', 'swatch').style('background', highlight);
      li.append('span').attr('class', 'chosen-name');
      courseCharts.push(fig);
    } else {
      chart.series.forEach(function (s) {
        var item = legend.append('li').attr('class', 'series-' + s.key);
        item.append('span').attr('class', 'swatch').style('background', colour(s.key));
        item.append('span').text(s.name);
      });
    }
  }

  function scatterChart(parent, chart) {
    var fig = parent.append('figure').attr('class', 'chart scatter').attr('data-chart', chart.id);
    caption(fig, chart);
    var svg = frame(fig, chart.title);
    var pts = chart.points;
    function span(key) {
      var e = pts.length ? d3.extent(pts, function (p) { return p[key]; }) : [0, 1];
      if (e[0] === e[1]) e = [e[0] - 1, e[1] + 1];
      return e;
    }
    var x = d3.scale.linear().domain(span('x')).nice().range([0, w]);
    var y = d3.scale.linear().domain(span('y')).nice().range([h, 0]);
    svg.append('g').attr('class', 'gridlines')
      .call(d3.svg.axis().scale(y).orient('left').ticks(5).tickSize(-w).tickFormat(''));
    svg.append('g').attr('class', 'axis x').attr('transform', 'translate(0,' + h + ')')
      .call(d3.svg.axis().scale(x).orient('bottom').ticks(6))
      .append('text').attr('class', 'label').attr('x', w).attr('y', 32).attr('text-anchor', 'end')
      .text(chart.x_label);
    svg.append('g').attr('class', 'axis y').call(d3.svg.axis().scale(y).orient('left').ticks(5))
      .append('text').attr('class', 'label').attr('transform', 'rotate(-90)').attr('y', -56)
      .attr('text-anchor', 'end').text(chart.y_label);
    svg.selectAll('circle.student-point').data(pts).enter().append('circle')
      .attr('class', 'student-point').attr('r', 5)
      .attr('cx', function (p) { return x(p.x); }).attr('cy', function (p) { return y(p.y); })
      .attr('data-series', function (p) { return p.key; })
      .attr('data-student', function (p) { return p.label; })
      .attr('data-x', function (p) { return p.x; })
      .attr('data-y', function (p) { return p.y; })
      .on('mouseover', function (p) { hover(p.key); })
      .on('mouseout', function () { hover(null); })
      .on('click', function (p) { choose(p.key); })
      .append('title').text(function (p) {
        return p.label + ': ' + show(p.y) + ' kg per year, ' + show(p.x) + ' % points of inbreeding per year';
      });
    svg.append('text').attr('class', 'point-label');
    courseCharts.push(fig);
    fig.datum({x: x, y: y, points: pts});
  }

  // Colours the chosen student (or the one under the pointer) in every course chart, the
  // ranking and the scatter; the others stay grey.
  function paint() {
    var key = hovered || chosen;
    courseCharts.forEach(function (fig) {
      fig.selectAll('g.series-student').each(function () {
        var g = d3.select(this), on = g.attr('data-series') === key;
        g.classed('chosen', on).style('stroke', on ? highlight : grey)
          .style('fill', on ? highlight : grey);
        if (on) this.parentNode.appendChild(this);
      });
      fig.selectAll('circle.student-point').each(function () {
        var c = d3.select(this), on = c.attr('data-series') === key;
        c.classed('chosen', on).style('fill', on ? highlight : grey).attr('r', on ? 7 : 5);
        if (on) this.parentNode.appendChild(this);
      });
      var d = fig.datum();
      if (d && d.points) {
        var p = d.points.filter(function (q) { return q.key === key; })[0];
        // The name beside the point, on the side with room for it.
        var left = p && d.x(p.x) > w / 2;
        fig.select('text.point-label').text(p ? p.label : '')
          .attr('text-anchor', left ? 'end' : 'start')
          .attr('x', p ? d.x(p.x) + (left ? -10 : 10) : 0).attr('y', p ? d.y(p.y) + 4 : 0);
      }
      fig.selectAll('.chosen-name').text(key ? labels[key] : 'the chosen student (click a row or a line)');
    });
    root.selectAll('table.ranking tr.student').classed('chosen', function () {
      return key !== null && this.getAttribute('data-series') === key;
    });
  }
  function hover(key) { hovered = key; paint(); }
  function choose(key) {
    chosen = key;
    if (key && labels[key] !== undefined) {
      var hash = '#student=' + encodeURIComponent(labels[key]);
      if (window.location.hash !== hash && window.history && window.history.replaceState)
        window.history.replaceState(null, '', hash);
    }
    paint();
  }
  // #student=NAME in the address chooses that student.
  function fromAddress() {
    var match = /^#student=(.*)$/.exec(window.location.hash);
    if (!match) return;
    var name = decodeURIComponent(match[1]);
    Object.keys(labels).forEach(function (k) { if (labels[k] === name) chosen = k; });
    paint();
  }

  // The ranking: a click on a heading sorts by that column (again: the other way round); a
  // click on a row chooses the student. Unreadable directories stay at the end.
  function ranking(parent, rows, unreadable) {
    var columns = [
      {head: 'rank', key: 'rank'}, {head: 'student', key: 'label', text: true},
      {head: 'herd 1', key: 'herd1', text: true}, {head: 'years', key: 'years'},
      {head: 'genetic gain, milk (kg/year)', key: 'gain_milk', decimals: true},
      {head: 'inbreeding per year (% points)', key: 'inbreeding_per_year', decimals: true},
      {head: 'genetic level, milk (kg)', key: 'level_milk', decimals: true},
      {head: 'inbreeding (%)', key: 'inbreeding', decimals: true},
      {head: 'milk yield (kg)', key: 'milk', decimals: true}, {head: 'cows', key: 'cows'}
    ];
    // A course server names the students of each directory and notes their decisions.
    if (rows.length && rows[0].names !== undefined) {
      columns.splice(2, 0, {head: 'name', key: 'names', text: true});
      columns.push({head: 'decisions', key: 'decisions', text: true});
    }
    var t = parent.append('div').attr('class', 'ranking-box').append('table').attr('class', 'ranking');
    var sortedBy = 'rank', ascending = true;
    var th = t.append('thead').append('tr').selectAll('th').data(columns).enter().append('th')
      .attr('data-sort', function (c) { return c.key; })
      .attr('title', 'sort by this column')
      .text(function (c) { return c.head; })
      .on('click', function (c) {
        ascending = sortedBy === c.key ? !ascending : !!c.text || c.key === 'rank';
        sortedBy = c.key;
        sort();
      });
    var body = t.append('tbody');
    var tr = body.selectAll('tr.student').data(rows).enter().append('tr')
      .attr('class', function (r) { return r.on_default ? 'student on-default' : 'student'; })
      .attr('data-series', function (r) { return r.key; })
      .attr('data-student', function (r) { return r.label; })
      .on('click', function (r) { choose(chosen === r.key ? null : r.key); });
    tr.selectAll('td').data(function (r) { return columns.map(function (c) { return [c, r[c.key]]; }); })
      .enter().append('td').text(function (d) {
        var v = d[1];
        if (v === null || v === undefined) return '\u2013';
        return d[0].decimals ? show(v) : String(v);
      });
    unreadable.forEach(function (u) {
      var row = body.append('tr').attr('class', 'unreadable');
      row.append('td').text('\u2013');
      row.append('td').text(u.label);
      row.append('td').attr('colspan', columns.length - 2).text('not readable: ' + u.reason);
    });
    function sort() {
      var key = sortedBy;
      body.selectAll('tr.student').sort(function (a, b) {
        var p = a[key], q = b[key];
        if (p === null || q === null) return (p === null) - (q === null);
        var c = typeof p === 'string' ? p.localeCompare(q) : p - q;
        if (c === 0) c = a.rank - b.rank;
        return ascending ? c : -c;
      });
      body.selectAll('tr.unreadable').each(function () { this.parentNode.appendChild(this); });
      th.attr('aria-sort', function (c) {
        return c.key === key ? (ascending ? 'ascending' : 'descending') : null;
      });
    }
    sort();
  }

  if (data.comparison) {
    var cmp = root.append('section').attr('class', 'comparison');
    cmp.append('h2').text('The students: herd 1 of each');
    cmp.append('p').attr('class', 'note').text(
      'Click a heading to sort by it; click a row, a line or a point to draw that student in ' +
      'colour everywhere. Genetic levels are the true levels of the simulation, not PTAs. ' +
      'Equal gains share a rank. The figures are those of the last year simulated; cows: ' +
      'herd 1\u2019s cows of that year, those that left at its end included.');
    data.comparison.ranking.forEach(function (r) { labels[r.key] = r.label; });
    ranking(cmp, data.comparison.ranking, data.comparison.unreadable);
    var grid = cmp.append('div').attr('class', 'charts');
    scatterChart(grid, data.comparison.scatter);
    data.comparison.charts.forEach(function (c) { lineChart(grid, c, data.comparison.years); });
    paint();
    fromAddress();
    window.addEventListener('hashchange', fromAddress);
  }

  data.classes.forEach(function (c) {
    var sec = root.append('section').attr('class', 'class').attr('data-class', c.label);
    sec.append('h2').text(c.label + (c.course ? ' \u2014 ' + c.course : ''));
    var s = c.summary;
    sec.append('p').attr('class', 'summary').text(
      c.herd1 + ' in a class of ' + c.nherds + ' herds, ' + c.years.length +
      (c.years.length === 1 ? ' year' : ' years') + ' simulated (' + c.acyear + '\u2013' +
      (c.acyear + c.years.length - 1) + '). Last year: genetic level for milk ' +
      show(s.level_milk) + ' kg, inbreeding ' + show(s.inbreeding) + ' %, ' + s.cows +
      ' cows; now ' + s.females_now + ' females and ' + s.young_bulls_now + ' young bulls.' +
      (c.best_herd ? ' Best other herd: herd ' + c.best_herd + '.' : ''));
    var grid = sec.append('div').attr('class', 'charts');
    c.charts.forEach(function (chart) { lineChart(grid, chart, c.years); });
  });

  root.append('footer').text('Made by ' + data.generator + ' with ' + data.chart_library + '.');
})();
