#include "SvgFilterWork.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quill {
namespace {

constexpr int kMaxDepth = kSvgMaxNesting;
constexpr uint64_t kMaxSelectorTests = 10'000'000;
// Elements are reckoned once each, except those a reference cycle runs through.
constexpr uint64_t kWalksPerElement = 4, kSpareWalks = 100'000;
// Work is counted in units of one kernel element of feConvolveMatrix or feMorphology per pixel
// (about 6 ns with librsvg 2.54); the weights below were measured against it. Every surface of a
// filter is as large as the canvas, however small the element.
constexpr double kPerApplication = 6;  // the source graphic taken in and the result drawn back
constexpr double kPerOctave = 12;      // feTurbulence, all four channels
constexpr double kPerMergeNode = 4;
constexpr double kOtherPrimitive = 8;  // offsets, floods, composites, colour matrices...
constexpr double kInfinite = HUGE_VAL;

// Per-pixel work of filters drawn by an element and its content. Morphology is kept apart: its
// window depends on the scale the element is drawn at, known only at the root.
struct Work {
    double ops = 0;           // per-pixel weights, all applications together
    double applications = 0;  // filter applications
    double morphology = 0;    // morphology primitives applied
    double radius = 0;        // their largest radius, in the user units the element is placed in
    double shapes = 0;        // shapes drawn, each with the fill and stroke it inherits
    double vertices = 0;      // marker positions
    // The filter work of `w` drawn `times` times (its shapes are not ours to paint).
    void AddDrawn(const Work& w, double times) {
        if (times <= 0) return;
        ops += w.ops * times;
        applications += w.applications * times;
        morphology += w.morphology * times;
        radius = std::max(radius, w.radius);
    }
    void AddChild(const Work& w) {
        AddDrawn(w, 1);
        shapes += w.shapes;
        vertices += w.vertices;
    }
    // The larger of each figure: for a value that may be one of several.
    void KeepHeavier(const Work& w) {
        ops = std::max(ops, w.ops);
        applications = std::max(applications, w.applications);
        morphology = std::max(morphology, w.morphology);
        radius = std::max(radius, w.radius);
    }
};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(uint8_t(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(uint8_t(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(uint8_t(s.back()))) s.remove_suffix(1);
    return s;
}

std::string_view LocalName(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// Numbers in `text`, counted as runs of digits: at least as many as it really holds.
double CountNumbers(std::string_view text) {
    double n = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::isdigit(uint8_t(text[i])) && (i == 0 || !std::isdigit(uint8_t(text[i - 1])))) ++n;
    return n;
}

// Numbers in `text` separated by spaces or commas, as strtod reads them; empty when one is not.
std::vector<double> ParseNumbers(std::string_view text) {
    std::vector<double> out;
    const std::string s(text);
    const char* p = s.c_str();
    while (*p) {
        while (*p && (std::isspace(uint8_t(*p)) || *p == ',')) ++p;
        if (!*p) break;
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p || !std::isfinite(v)) return {};
        out.push_back(v);
        p = end;
    }
    return out;
}

// The largest factor by which a transform list stretches a distance; infinite when it does not
// parse, so that a radius under it is taken as large as the canvas.
double TransformScale(std::string_view text) {
    double a = 1, b = 0, c = 0, d = 1;  // the linear part, columns (a b) and (c d)
    while (!(text = Trim(text)).empty()) {
        if (text.front() == ',') {
            text.remove_prefix(1);
            continue;
        }
        const size_t open = text.find('('), close = text.find(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) return kInfinite;
        const std::string name(Trim(text.substr(0, open)));
        const std::vector<double> v = ParseNumbers(text.substr(open + 1, close - open - 1));
        text.remove_prefix(close + 1);
        double m[4] = {1, 0, 0, 1};
        const double rad = v.empty() ? 0 : v[0] * M_PI / 180;
        if (name == "matrix" && v.size() == 6)
            std::copy(v.begin(), v.begin() + 4, m);
        else if (name == "translate" && (v.size() == 1 || v.size() == 2)) {
        } else if (name == "scale" && (v.size() == 1 || v.size() == 2))
            m[0] = v[0], m[3] = v.size() == 2 ? v[1] : v[0];
        else if (name == "rotate" && (v.size() == 1 || v.size() == 3))
            m[0] = std::cos(rad), m[1] = std::sin(rad), m[2] = -std::sin(rad), m[3] = std::cos(rad);
        else if (name == "skewX" && v.size() == 1)
            m[2] = std::tan(rad);
        else if (name == "skewY" && v.size() == 1)
            m[1] = std::tan(rad);
        else
            return kInfinite;
        const double na = a * m[0] + c * m[1], nb = b * m[0] + d * m[1];
        const double nc = a * m[2] + c * m[3], nd = b * m[2] + d * m[3];
        a = na, b = nb, c = nc, d = nd;
    }
    const double t = a * a + b * b + c * c + d * d, det = a * d - b * c;
    const double scale = std::sqrt((t + std::sqrt(std::max(0.0, t * t - 4 * det * det))) / 2);
    return std::isfinite(scale) ? scale : kInfinite;
}

// One rule of a stylesheet, reduced to the last compound selector of each of its selectors: the
// ancestors, attribute tests and pseudo-classes are not checked, so a rule matches at least the
// elements it really does.
struct CssRule {
    struct Compound {
        std::string tag, id;
        std::vector<std::string> classes;
    };
    std::vector<Compound> selectors;
    std::map<std::string, std::vector<std::string>> declarations;
};

void ParseDeclarations(std::string_view text, std::map<std::string, std::vector<std::string>>& out) {
    while (!text.empty()) {
        const size_t end = std::min(text.find(';'), text.size());
        const std::string_view item = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = Trim(item.substr(colon + 1));
        if (const size_t bang = value.find('!'); bang != std::string_view::npos) value = Trim(value.substr(0, bang));
        out[Lower(Trim(item.substr(0, colon)))].emplace_back(value);
    }
}

CssRule::Compound ParseCompound(std::string_view selector) {
    selector = Trim(selector);
    const size_t last = selector.find_last_of(" \t\r\n>+~");
    if (last != std::string_view::npos) selector.remove_prefix(last + 1);
    CssRule::Compound c;
    char kind = 't';
    std::string* into = &c.tag;
    for (const char ch : selector) {
        if (ch == '#' || ch == '.' || ch == '[' || ch == ':') {
            kind = ch;
            if (ch == '.') c.classes.emplace_back();
            into = ch == '#' ? &c.id : ch == '.' ? &c.classes.back() : nullptr;
        } else if (into && (std::isalnum(uint8_t(ch)) || ch == '-' || ch == '_' || uint8_t(ch) >= 0x80)) {
            *into += ch;
        } else if (kind != '[' && kind != ':') {
            into = nullptr;
        }
    }
    if (c.tag == "*") c.tag.clear();
    return c;
}

// Rules with their selectors and declarations; at-rule blocks (@media...) are entered.
void ParseStylesheet(std::string text, std::vector<CssRule>& rules) {
    for (size_t open = text.find("/*"); open != std::string::npos; open = text.find("/*", open)) {
        const size_t close = text.find("*/", open + 2);
        text.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
    }
    std::string_view rest(text);
    std::string_view prelude;
    bool inBlock = false;
    while (!rest.empty()) {
        const size_t at = rest.find_first_of("{}");
        if (at == std::string_view::npos) break;
        const std::string_view before = rest.substr(0, at);
        const char brace = rest[at];
        rest.remove_prefix(at + 1);
        if (brace == '{') {
            prelude = before;  // an at-rule's prelude is replaced by the first rule inside it
            inBlock = true;
            continue;
        }
        if (!inBlock) continue;  // the end of an at-rule block
        inBlock = false;
        CssRule rule;
        for (size_t from = 0; from <= prelude.size();) {
            const size_t comma = std::min(prelude.find(',', from), prelude.size());
            rule.selectors.push_back(ParseCompound(prelude.substr(from, comma - from)));
            from = comma + 1;
        }
        ParseDeclarations(before, rule.declarations);
        // Only references and filter functions can cost filter work.
        for (auto it = rule.declarations.begin(); it != rule.declarations.end();) {
            auto& values = it->second;
            values.erase(std::remove_if(values.begin(), values.end(),
                                        [](const std::string& v) { return v.find('(') == std::string::npos; }),
                         values.end());
            it = values.empty() ? rule.declarations.erase(it) : std::next(it);
        }
        if (!rule.declarations.empty()) rules.push_back(std::move(rule));
    }
}

struct Primitive {
    const char* name;
    double weight;
};
// Per-pixel work of the primitives whose work does not depend on their attributes.
constexpr Primitive kPrimitives[] = {
    {"feGaussianBlur", 12},  // three box blurs each way, whatever the deviation
    {"feDropShadow", 36},    // a blur, an offset, a flood, a composite and a merge
    {"feDiffuseLighting", 16}, {"feSpecularLighting", 16}, {"feDisplacementMap", 100},
};
// Per-pixel work of CSS filter functions.
constexpr Primitive kFunctions[] = {{"blur", 12}, {"drop-shadow", 36}};

class Estimator {
public:
    Estimator(xmlDoc* doc, double width, double height)
        : doc_(doc)
        , width_(width)
        , height_(height) { }

    SvgFilterWork Run(const xmlNode* root, double userScale) {
        Index(root, 0);
        IndexSelectors();
        maxWalks_ = elements_ * kWalksPerElement + kSpareWalks;
        Work w = Walk(root, false, 0);
        SvgFilterWork out;
        const double r = w.radius * userScale;
        const double window = (2 * std::min(r, width_) + 1) * (2 * std::min(r, height_) + 1);
        out.pixelOps = width_ * height_ * (w.ops + w.morphology * window);
        out.applications = w.applications;
        out.tooDeep = tooDeep_;
        out.tooComplex = walks_ > maxWalks_ || selectorTests_ > kMaxSelectorTests;
        return out;
    }

private:
    // Element children, with the content of entity references in place.
    template <typename F> void ForEachChild(const xmlNode* node, F&& f) {
        for (const xmlNode* c = node->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE)
                f(c, false);
            else if (c->type == XML_ENTITY_REF_NODE) {
                const xmlEntity* e = xmlGetDocEntity(doc_, c->name);
                if (e) f(reinterpret_cast<const xmlNode*>(e), true);
            }
        }
    }

    // Ids and stylesheets, each entity's content visited once.
    void Index(const xmlNode* node, int depth) {
        if (depth > kMaxDepth) return void(tooDeep_ = true);
        if (node->type == XML_ELEMENT_NODE) {
            ++elements_;
            for (const std::string& id : Attribute(node, "id")) ids_[id].push_back(node);  // xml:id as well
            if (LocalName(node) == "style") {
                std::unique_ptr<xmlChar, decltype(xmlFree)> text(xmlNodeGetContent(node), xmlFree);
                if (text) ParseStylesheet(reinterpret_cast<const char*>(text.get()), rules_);
            }
        }
        ForEachChild(node, [&](const xmlNode* child, bool entity) {
            if (!entity || indexedEntities_.insert(child).second) Index(child, depth + 1);
        });
    }

    // The values an attribute may have: namespaced or not ("href" and "xlink:href").
    std::vector<std::string> Attribute(const xmlNode* node, std::string_view name) const {
        std::vector<std::string> out;
        const size_t colon = name.find(':');
        const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        for (const xmlAttr* a = node->properties; a; a = a->next) {
            if (reinterpret_cast<const char*>(a->name) != local) continue;
            std::unique_ptr<xmlChar, decltype(xmlFree)> v(xmlNodeListGetString(doc_, a->children, 1), xmlFree);
            out.emplace_back(v ? reinterpret_cast<const char*>(v.get()) : "");
        }
        return out;
    }

    // Stylesheet rules grouped by their compound selector, found through its most telling part.
    struct Selector {
        CssRule::Compound compound;
        std::map<std::string, std::set<std::string>> values;
        std::map<std::string, Work> work;  // of the values, per property
    };

    void IndexSelectors() {
        std::map<std::string, size_t> byCompound;
        for (const CssRule& rule : rules_)
            for (CssRule::Compound c : rule.selectors) {
                c.tag = Lower(c.tag);
                std::sort(c.classes.begin(), c.classes.end());
                std::string whole = c.tag + "#" + c.id;
                for (const std::string& k : c.classes) whole += "." + k;
                auto [it, added] = byCompound.emplace(whole, selectors_.size());
                if (added) {
                    const std::string key = !c.id.empty() ? "#" + c.id
                        : !c.classes.empty()              ? "." + c.classes.front()
                        : !c.tag.empty()                  ? "<" + c.tag
                                                          : "*";
                    selectorIndex_[key].push_back(selectors_.size());
                    selectors_.push_back({std::move(c), {}, {}});
                }
                for (const auto& [name, values] : rule.declarations)
                    selectors_[it->second].values[name].insert(values.begin(), values.end());
            }
    }

    // What an element takes from its style attribute and the stylesheets, gathered once.
    struct Style {
        std::map<std::string, std::vector<std::string>> declarations;
        std::vector<size_t> selectors;
    };

    Style StyleOf(const xmlNode* node) {
        Style style;
        for (const std::string& s : Attribute(node, "style")) ParseDeclarations(s, style.declarations);
        if (selectors_.empty()) return style;
        const std::vector<std::string> ids = Attribute(node, "id");
        std::set<std::string> classes;
        for (const std::string& list : Attribute(node, "class")) {
            std::string_view rest(list);
            while (!(rest = Trim(rest)).empty()) {
                const size_t end = std::min(rest.find_first_of(" \t\r\n"), rest.size());
                classes.emplace(rest.substr(0, end));
                rest.remove_prefix(end);
            }
        }
        const std::string tag = Lower(LocalName(node));
        std::vector<std::string> keys = {"*", "<" + tag};
        for (const std::string& id : ids) keys.push_back("#" + id);
        for (const std::string& k : classes) keys.push_back("." + k);
        for (const std::string& key : keys) {
            const auto it = selectorIndex_.find(key);
            if (it == selectorIndex_.end()) continue;
            for (size_t i : it->second) {
                if (++selectorTests_ > kMaxSelectorTests) return style;
                const CssRule::Compound& c = selectors_[i].compound;
                if (!c.tag.empty() && c.tag != tag) continue;
                if (!c.id.empty() && std::find(ids.begin(), ids.end(), c.id) == ids.end()) continue;
                if (std::all_of(c.classes.begin(), c.classes.end(), [&](const auto& k) { return classes.count(k) > 0; }))
                    style.selectors.push_back(i);
            }
        }
        return style;
    }

    // The heaviest value a property may take on an element: attribute, style attribute or a rule.
    Work PropertyWork(const xmlNode* node, const Style& style, const std::string& name, int depth) {
        auto cost = [&](const std::string& value) {
            return name == "filter" ? FilterList(value, depth) : ReferencedContent(value, depth);
        };
        Work most;
        for (const std::string& value : Attribute(node, name)) most.KeepHeavier(cost(value));
        if (const auto it = style.declarations.find(name); it != style.declarations.end())
            for (const std::string& value : it->second) most.KeepHeavier(cost(value));
        for (size_t i : style.selectors) {
            Selector& selector = selectors_[i];
            const auto values = selector.values.find(name);
            if (values == selector.values.end()) continue;
            auto [cached, added] = selector.work.emplace(name, Work{});
            if (added)
                for (const std::string& value : values->second) cached->second.KeepHeavier(cost(value));
            most.KeepHeavier(cached->second);
        }
        return most;
    }

    // The elements a local reference ("#id") may name; none for anything else.
    const std::vector<const xmlNode*>& Targets(std::string_view ref) const {
        static const std::vector<const xmlNode*> none;
        ref = Trim(ref);
        if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'') && ref.back() == ref.front())
            ref = Trim(ref.substr(1, ref.size() - 2));
        if (ref.empty() || ref.front() != '#') return none;
        const auto it = ids_.find(std::string(ref.substr(1)));
        return it == ids_.end() ? none : it->second;
    }

    // The heaviest of the elements the url(#id) references in a property value may draw.
    Work ReferencedContent(std::string_view rest, int depth) {
        Work most;
        for (size_t at = rest.find("url("); at != std::string_view::npos; at = rest.find("url(")) {
            rest.remove_prefix(at + 4);
            const size_t close = rest.find(')');
            for (const xmlNode* target : Targets(rest.substr(0, close))) most.KeepHeavier(Walk(target, true, depth + 1));
            if (close == std::string_view::npos) break;
            rest.remove_prefix(close);
        }
        return most;
    }

    // One application of a <filter> element.
    Work FilterElement(const xmlNode* filter, int depth) {
        return Memoized(filterMemo_, filter, depth, [&] { return FilterPrimitives(filter, depth); });
    }

    Work FilterPrimitives(const xmlNode* filter, int depth) {
        Work w;
        w.applications = 1;
        w.ops = kPerApplication;
        bool boxUnits = false;
        for (const std::string& u : Attribute(filter, "primitiveUnits")) boxUnits |= Trim(u) == "objectBoundingBox";
        ForEachChild(filter, [&](const xmlNode* p, bool entity) {
            if (entity) return;  // librsvg takes primitives from the filter's own children
            const std::string_view name = LocalName(p);
            auto number = [&](const char* attr, double fallback) {
                double v = fallback;
                for (const std::string& s : Attribute(p, attr))
                    for (double n : ParseNumbers(s)) v = std::max(v, n);
                return v;
            };
            if (name == "feTurbulence") {
                w.ops += kPerOctave * std::clamp(number("numOctaves", 1), 1.0, double(INT_MAX));
            } else if (name == "feConvolveMatrix") {
                const double order = std::clamp(number("order", 3), 1.0, double(INT_MAX));
                w.ops += order * order;
            } else if (name == "feMorphology") {
                w.morphology += 1;
                w.radius = std::max(w.radius, boxUnits ? kInfinite : std::abs(number("radius", 0)));
            } else if (name == "feMerge") {
                ForEachChild(p, [&](const xmlNode*, bool) { w.ops += kPerMergeNode; });
            } else if (name == "feImage") {
                w.ops += kOtherPrimitive;
                for (const std::string& href : Attribute(p, "href"))
                    for (const xmlNode* target : Targets(href)) w.AddDrawn(Walk(target, false, depth + 1), 1);
            } else if (name.substr(0, 2) == "fe") {
                const auto it = std::find_if(std::begin(kPrimitives), std::end(kPrimitives),
                                             [&](const Primitive& k) { return name == k.name; });
                w.ops += it == std::end(kPrimitives) ? kOtherPrimitive : it->weight;
            }
        });
        return w;
    }

    // A filter property: a list of url(#id) references and filter functions, each applied.
    Work FilterList(const std::string& value, int depth) {
        Work w;
        std::string_view rest = Trim(value);
        while (!(rest = Trim(rest)).empty()) {
            const size_t open = rest.find('(');
            if (open == std::string_view::npos) break;  // "none" or a bad value
            const size_t close = std::min(rest.find(')', open), rest.size());
            const std::string name = Lower(Trim(rest.substr(0, open)));
            const std::string_view argument = rest.substr(open + 1, close - open - 1);
            rest.remove_prefix(std::min(close + 1, rest.size()));
            if (name == "url") {
                Work most;
                for (const xmlNode* f : Targets(argument))
                    if (LocalName(f) == "filter") most.KeepHeavier(FilterElement(f, depth + 1));
                w.AddDrawn(most, 1);
            } else {
                const auto it = std::find_if(std::begin(kFunctions), std::end(kFunctions),
                                             [&](const Primitive& k) { return name == k.name; });
                w.ops += kPerApplication + (it == std::end(kFunctions) ? kOtherPrimitive : it->weight);
                w.applications += 1;
            }
        }
        return w;
    }

    // Marker positions of a shape: at most one per number in its geometry.
    double Vertices(const xmlNode* node, std::string_view name) const {
        if (name == "line") return 2;
        const char* attr = name == "path" ? "d" : (name == "polyline" || name == "polygon") ? "points" : nullptr;
        if (!attr) return 0;
        double n = 0;
        for (const std::string& s : Attribute(node, attr)) n = std::max(n, CountNumbers(s));
        return n + 1;
    }

    // The filter work of drawing `node`, or with `content` of drawing what it holds (a pattern's
    // tile, a mask, a marker, a symbol). A reference back into itself adds nothing: librsvg
    // refuses such a cycle.
    Work Walk(const xmlNode* node, bool content, int depth) {
        return Memoized(content ? contentMemo_ : drawnMemo_, node, depth,
                        [&] { return content ? Content(node, depth) : Drawn(node, depth); });
    }

    // Each element's work is reckoned once. A reference back to an element being reckoned adds
    // nothing (librsvg skips it); the elements in between depend on where the cycle was entered,
    // so their figures are not kept.
    template <typename F>
    Work Memoized(std::unordered_map<const xmlNode*, Work>& memo, const xmlNode* node, int depth, F&& reckon) {
        if (const auto it = memo.find(node); it != memo.end()) return it->second;
        if (depth > kMaxDepth) return tooDeep_ = true, Work{};
        if (++walks_ > maxWalks_) return {};
        const auto [at, fresh] = visiting_.emplace(node, visiting_.size());
        if (!fresh) return lowestCut_ = std::min(lowestCut_, at->second), Work{};
        const size_t mine = at->second;
        const size_t outer = std::exchange(lowestCut_, SIZE_MAX);
        const Work w = reckon();
        visiting_.erase(node);
        if (lowestCut_ >= mine) memo[node] = w;
        lowestCut_ = std::min(outer, lowestCut_);
        return w;
    }

    Work Content(const xmlNode* node, int depth) {
        Work w;
        ForEachChild(node, [&](const xmlNode* c, bool entity) { w.AddChild(Walk(c, entity, depth + 1)); });
        if (node->type != XML_ELEMENT_NODE) return w;
        // Markers and patterns scale their content in ways the estimate does not follow.
        const std::string_view name = LocalName(node);
        if (name == "marker" || name == "pattern") w.radius = w.morphology > 0 ? kInfinite : 0;
        if (name == "symbol" || name == "svg") w.radius *= ViewBoxScale(node);
        return w;
    }

    // The stretch of a nested viewport's viewBox; its size is taken as the canvas when not given.
    double ViewBoxScale(const xmlNode* node) const {
        for (const std::string& box : Attribute(node, "viewBox")) {
            const std::vector<double> v = ParseNumbers(box);
            if (v.size() != 4 || !(v[2] > 0) || !(v[3] > 0)) continue;
            double side[2] = {width_, height_};
            const char* names[2] = {"width", "height"};
            for (int i = 0; i < 2; ++i)
                for (const std::string& s : Attribute(node, names[i]))
                    if (const auto n = ParseNumbers(s); n.size() == 1 && n[0] > 0) side[i] = std::max(n[0], side[i]);
            return std::max(side[0] / v[2], side[1] / v[3]);
        }
        return 1;
    }

    Work Drawn(const xmlNode* node, int depth) {
        static const std::set<std::string_view> kNotDrawn = {"defs",    "symbol", "clipPath",       "mask",           "marker",
                                                             "pattern", "filter", "linearGradient", "radialGradient", "style",
                                                             "script",  "title",  "desc",           "metadata"};
        static const std::set<std::string_view> kShapes = {"rect",    "circle", "ellipse", "line",  "polyline",
                                                           "polygon", "path",   "text",    "tspan", "textPath"};
        const std::string_view name = LocalName(node);
        if (kNotDrawn.count(name)) return {};
        Work w;
        ForEachChild(node, [&](const xmlNode* c, bool entity) { w.AddChild(Walk(c, entity, depth + 1)); });
        if (name == "use") {
            for (const std::string& href : Attribute(node, "href"))
                for (const xmlNode* target : Targets(href)) {
                    const std::string_view kind = LocalName(target);
                    w.AddChild(Walk(target, kind == "symbol" || kind == "svg", depth + 1));
                }
        }
        if (name == "svg" && node != xmlDocGetRootElement(doc_)) w.radius *= ViewBoxScale(node);
        if (kShapes.count(name)) {
            w.shapes += 1;
            w.vertices += Vertices(node, name);
        }
        // Fill, stroke and markers are inherited: they count for every shape beneath.
        const Style style = StyleOf(node);
        for (const char* paint : {"fill", "stroke", "marker-start", "marker-end"})
            w.AddDrawn(PropertyWork(node, style, paint, depth), w.shapes);
        w.AddDrawn(PropertyWork(node, style, "marker-mid", depth), w.vertices);
        w.AddDrawn(PropertyWork(node, style, "marker", depth), w.vertices + 2 * w.shapes);
        w.AddDrawn(PropertyWork(node, style, "mask", depth), 1);
        w.AddDrawn(PropertyWork(node, style, "filter", depth), 1);
        if (w.morphology > 0) {
            double scale = 1;
            for (const std::string& t : Attribute(node, "transform")) scale = std::max(scale, TransformScale(t));
            w.radius *= scale;
        }
        return w;
    }

    xmlDoc* doc_;
    double width_, height_;
    bool tooDeep_ = false;
    std::unordered_map<std::string, std::vector<const xmlNode*>> ids_;
    std::vector<CssRule> rules_;
    std::vector<Selector> selectors_;
    std::unordered_map<std::string, std::vector<size_t>> selectorIndex_;
    uint64_t elements_ = 0, walks_ = 0, maxWalks_ = 0, selectorTests_ = 0;
    std::set<const xmlNode*> indexedEntities_;
    std::unordered_map<const xmlNode*, size_t> visiting_;  // with their place on the stack
    size_t lowestCut_ = SIZE_MAX;                          // the lowest place a cycle was cut at
    std::unordered_map<const xmlNode*, Work> drawnMemo_, contentMemo_, filterMemo_;
};

}  // namespace

std::optional<SvgFilterWork> EstimateSvgFilterWork(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                                                   double userScale) {
    if (size > size_t(INT_MAX)) return std::nullopt;
    // Without the word no filter is defined or applied (CSS property names ignore case), and the
    // parse, a second one of a large drawing, is spared.
    static constexpr std::string_view kWord = "filter";
    const auto sameLetter = [](char a, char b) { return std::tolower(uint8_t(a)) == b; };
    const char* text = reinterpret_cast<const char*>(data);
    if (std::search(text, text + size, kWord.begin(), kWord.end(), sameLetter) == text + size) return SvgFilterWork{};
    // No network, no external DTD, entities left as references (the walk reads their content).
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(xmlReadMemory(reinterpret_cast<const char*>(data), int(size), nullptr,
                                                                     nullptr,
                                                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                                                       xmlFreeDoc);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) return std::nullopt;
    return Estimator(doc.get(), width, height).Run(root, std::isfinite(userScale) && userScale > 0 ? userScale : 1);
}

}  // namespace quill
