// Shared by the program's own pages: the language and values from the address, the texts of
// both languages, and calls into the program (functions it defines for its own pages; absent
// when the page is opened anywhere else).
'use strict';
var page = (function () {
  var query = new URLSearchParams(location.search);
  var lang = query.get('lang') === 'zh' ? 'zh' : (query.get('lang') === 'en' ? 'en'
    : (navigator.language || '').toLowerCase().indexOf('zh') === 0 ? 'zh' : 'en');
  function apply(texts) {
    document.documentElement.lang = lang === 'zh' ? 'zh-CN' : 'en';
    document.querySelectorAll('[data-t]').forEach(function (node) {
      var entry = texts[node.getAttribute('data-t')];
      if (entry) node.textContent = entry[lang];
    });
    document.querySelectorAll('[data-ph]').forEach(function (node) {
      var entry = texts[node.getAttribute('data-ph')];
      if (entry) node.placeholder = entry[lang];
    });
  }
  function call(name) {
    var args = Array.prototype.slice.call(arguments, 1);
    return typeof window[name] === 'function' ? Promise.resolve(window[name].apply(null, args))
                                              : Promise.resolve(undefined);
  }
  return {
    lang: lang,
    value: function (key, fallback) { return query.get(key) || fallback; },
    apply: apply,
    call: call,
    text: function (texts, key) { return texts[key][lang]; }
  };
})();
