// Draws the dashboard from the figures embedded in the page (the JSON block #kalvo-data), with
// d3: every chart is an SVG line chart whose data points are circles carrying their series,
// year and value, so the page prints sharply and what it shows can be read back from its DOM.
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('kalvo-data').textContent);
  var root = d3.select('#dashboard');
  var number = d3.format(',.2f');
  var palette = d3.scale.category10().range();
  var colours = {
    herd1: '#1f4e9c', mean: '#6b6b6b', best: '#d9731a',
    'kcn-herd1': '#1f4e9c', 'kcn-mean': '#7fa3d9', 'blg-herd1': '#2e8b3a', 'blg-mean': '#94c99b'
  };
  function colour(key) {
    if (colours[key]) return colours[key];
    var i = +key.replace(/\D/g, '');
    return palette[i % palette.length];
  }
  function show(v) { return v === null ? '\u2013' : number(v); }

  function lineChart(parent, chart, years) {
    var fig = parent.append('figure').attr('class', 'chart').attr('data-chart', chart.id);
    fig.append('figcaption').text(chart.title + ' (' + chart.unit + ')');
    var m = {top: 12, right: 16, bottom: 34, left: 64}, w = 460, h = 230;
    var svg = fig.append('svg')
      .attr('viewBox', '0 0 ' + (w + m.left + m.right) + ' ' + (h + m.top + m.bottom))
      .attr('role', 'img').attr('aria-label', chart.title)
      .append('g').attr('transform', 'translate(' + m.left + ',' + m.top + ')');
    var values = [];
    chart.series.forEach(function (s) {
      s.values.forEach(function (v) { if (v !== null) values.push(v); });
    });
    var xd = d3.extent(years);
    if (xd[0] === xd[1]) xd = [xd[0] - 1, xd[1] + 1];
    var yd = values.length ? d3.extent(values) : [0, 1];
    if (yd[0] === yd[1]) yd = [yd[0] - 1, yd[1] + 1];
    var x = d3.scale.linear().domain(xd).range([0, w]);
    var y = d3.scale.linear().domain(yd).nice().range([h, 0]);
    var xAxis = d3.svg.axis().scale(x).orient('bottom').tickFormat(d3.format('d'));
    if (years.length <= 15) xAxis.tickValues(years); else xAxis.ticks(10);
    svg.append('g').attr('class', 'gridlines')
      .call(d3.svg.axis().scale(y).orient('left').ticks(5).tickSize(-w).tickFormat(''));
    svg.append('g').attr('class', 'axis x').attr('transform', 'translate(0,' + h + ')').call(xAxis)
      .append('text').attr('class', 'label').attr('x', w).attr('y', 30).attr('text-anchor', 'end')
      .text('year');
    svg.append('g').attr('class', 'axis y').call(d3.svg.axis().scale(y).orient('left').ticks(5));
    var line = d3.svg.line()
      .defined(function (d) { return d.value !== null; })
      .x(function (d) { return x(d.year); }).y(function (d) { return y(d.value); });
    chart.series.forEach(function (s) {
      var points = s.values.map(function (v, i) { return {year: years[i], value: v}; });
      var g = svg.append('g').attr('class', 'series series-' + s.key).attr('data-series', s.key)
        .style('stroke', colour(s.key)).style('fill', colour(s.key));
      g.append('path').attr('class', 'line').attr('d', line(points)).style('fill', 'none');
      g.selectAll('circle').data(points.filter(function (d) { return d.value !== null; }))
        .enter().append('circle').attr('class', 'point').attr('r', 3)
        .attr('cx', function (d) { return x(d.year); }).attr('cy', function (d) { return y(d.value); })
        .attr('data-series', s.key)
        .attr('data-year', function (d) { return d.year; })
        .attr('data-value', function (d) { return d.value; })
        .append('title').text(function (d) { return s.name + ', year ' + d.year + ': ' + show(d.value); });
    });
    var legend = fig.append('ul').attr('class', 'legend');
    chart.series.forEach(function (s) {
      var li = legend.append('li').attr('class', 'series-' + s.key);
      li.append('span').attr('class', 'swatch').style('background', colour(s.key));
      li.append('span').text(s.name);
    });
  }

  function table(parent, head, rows, cls) {
    var t = parent.append('table').attr('class', cls);
    t.append('thead').append('tr').selectAll('th').data(head).enter().append('th')
      .text(function (d) { return d; });
    var tr = t.append('tbody').selectAll('tr').data(rows).enter().append('tr');
    tr.selectAll('td').data(function (r) { return r; }).enter().append('td')
      .text(function (d) { return typeof d === 'number' ? show(d) : d === null ? '\u2013' : d; });
    return t;
  }

  if (data.comparison) {
    var cmp = root.append('section').attr('class', 'comparison');
    cmp.append('h2').text('Herd 1 of each class');
    table(cmp, ['rank', 'class', 'herd 1', 'years', 'genetic gain, milk (kg/year)',
      'genetic level, milk (kg)', 'inbreeding (%)', 'cows'],
      data.comparison.ranking.map(function (r) {
        return [String(r.rank), r.label, r.herd1, String(r.years), r.gain_milk, r.level_milk,
          r.inbreeding, String(r.cows)];
      }), 'ranking');
    var grid = cmp.append('div').attr('class', 'charts');
    data.comparison.charts.forEach(function (c) { lineChart(grid, c, data.comparison.years); });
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
