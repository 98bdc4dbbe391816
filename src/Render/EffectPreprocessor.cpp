#include "Render/EffectPreprocessor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "Platform/CharClass.h"

namespace {

struct PreprocessError {
    uint16_t file;
    int line;
    std::string what;
};

[[noreturn]] void Fail(uint16_t file, int line, const std::string& what)
{
    throw PreprocessError{file, line, what};
}

// The macros that may not expand a token again (those whose expansions it came from), as a
// shared list: the tokens of one expansion share one, and a set made from a longer one keeps that
// one as its tail. Each node knows the length of the list from it on.
struct HideNode;
using HideSet = std::shared_ptr<const HideNode>;
struct HideNode {
    HideNode(uint32_t i, HideSet n) : id(i), size(n ? n->size + 1 : 1), next(std::move(n)) {}
    HideNode(const HideNode&) = delete;
    HideNode& operator=(const HideNode&) = delete;
    ~HideNode();

    uint32_t id;
    uint32_t size;
    mutable HideSet next;  // taken apart by the destructor
};

// A list is as long as expansions nest, thousands of nodes: it is freed node by node, not by each
// node freeing the next, which would take a stack frame a node.
HideNode::~HideNode()
{
    HideSet n = std::move(next);
    while (n && n.use_count() == 1)
        n = std::move(n->next);
}

// A token while the preprocessor works on it: where its line starts, and its hide set.
struct Tok {
    SPEffectToken t;
    bool bol = false;  // first token of a line (so '#' starts a directive)
    HideSet hide;
};

// The operations on hide sets. Each counts the nodes it looks at and makes against the bounds
// (kEffectHideSteps, kEffectHideEntries): a text can make sets as long as its macros nest deep.
class HideSets {
public:
    bool Contains(const HideSet& set, uint32_t id, const Tok& at)
    {
        size_t looked = 0;
        bool found = false;
        for (const HideNode* n = set.get(); n && !found; n = n->next.get()) {
            ++looked;
            found = n->id == id;
        }
        Step(looked, at);
        return found;
    }

    // The set and an id the caller knows is not in it.
    HideSet With(const HideSet& set, uint32_t id, const Tok& at)
    {
        Make(1, at);
        return std::make_shared<const HideNode>(id, set);
    }

    // The ids of the shorter set that the longer holds: the shorter set itself when it has no
    // others.
    HideSet Intersect(const HideSet& a, const HideSet& b, const Tok& at)
    {
        if (!a || !b)
            return HideSet();
        if (a == b)
            return a;
        const auto [small, large] = Order(a, b);
        std::vector<uint32_t> kept;
        for (const HideNode* n = small->get(); n; n = n->next.get()) {
            if (Contains(*large, n->id, at))
                kept.push_back(n->id);
        }
        return kept.size() == (*small)->size ? *small : Build(kept, HideSet(), at);
    }

    // The longer set with what the shorter adds: the longer set itself when it holds the shorter,
    // so a set that already holds an expansion's macros is not copied again.
    HideSet Union(const HideSet& a, const HideSet& b, const Tok& at)
    {
        if (!a || !b || a == b)
            return a ? a : b;
        const auto [small, large] = Order(a, b);
        std::vector<uint32_t> added;
        for (const HideNode* n = small->get(); n; n = n->next.get()) {
            if (!Contains(*large, n->id, at))
                added.push_back(n->id);
        }
        return Build(added, *large, at);
    }

    size_t steps = 0;    // nodes looked at or made
    size_t entries = 0;  // nodes made

private:
    static std::pair<const HideSet*, const HideSet*> Order(const HideSet& a, const HideSet& b)
    {
        return a->size <= b->size ? std::pair{&a, &b} : std::pair{&b, &a};
    }

    HideSet Build(const std::vector<uint32_t>& ids, HideSet tail, const Tok& at)
    {
        Make(ids.size(), at);
        for (uint32_t id : ids)
            tail = std::make_shared<const HideNode>(id, std::move(tail));
        return tail;
    }

    void Step(size_t n, const Tok& at) { Bound(steps += n, kEffectHideSteps, "steps", at); }

    void Make(size_t n, const Tok& at)
    {
        Bound(entries += n, kEffectHideEntries, "entries", at);
        Step(n, at);
    }

    static void Bound(size_t count, size_t limit, const char* what, const Tok& at)
    {
        if (count > limit)
            Fail(at.t.file, at.t.line,
                 "macros nest too deeply at '" + at.t.text + "': their hide sets take more than " +
                     std::to_string(limit) + " " + what);
    }
};

// Where the string or character constant opening at data[from] closes, or size when it does
// not close on its line. A backslash takes the character after it, so an escaped quote does not
// close it.
size_t QuotedEnd(const char* data, size_t size, size_t from)
{
    for (size_t k = from + 1; k < size && data[k] != '\n'; ++k) {
        if (data[k] == data[from])
            return k;
        if (data[k] == '\\' && k + 1 < size && data[k + 1] != '\n')
            ++k;
    }
    return size;
}

// Cuts a text into tokens. Line continuations (a backslash ending a line) join lines.
std::vector<Tok> Lex(const char* data, size_t size, uint16_t file)
{
    std::vector<Tok> out;
    size_t i = 0;
    int line = 1;
    bool bol = true;
    bool space = false;
    auto peek = [&](size_t k) { return i + k < size ? data[i + k] : '\0'; };
    while (i < size) {
        const char c = data[i];
        if (c == '\n') {
            ++line;
            ++i;
            bol = true;
            space = true;
            continue;
        }
        if (c == '\\' && (peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n'))) {
            i += peek(1) == '\n' ? 2 : 3;
            ++line;
            space = true;
            continue;
        }
        if (IsSpace(c) || c == '\0') {
            ++i;
            space = true;
            continue;
        }
        if (c == '/' && peek(1) == '/') {
            while (i < size && data[i] != '\n')
                ++i;
            space = true;
            continue;
        }
        if (c == '/' && peek(1) == '*') {
            const int start = line;
            i += 2;
            while (i < size && !(data[i] == '*' && peek(1) == '/')) {
                if (data[i] == '\n')
                    ++line;
                ++i;
            }
            if (i >= size)
                Fail(file, start, "comment is not closed");
            i += 2;
            space = true;
            continue;
        }
        Tok t;
        t.bol = bol;
        t.t.spaceBefore = space || bol;
        t.t.line = line;
        t.t.file = file;
        bol = false;
        space = false;
        if (IsIdentStart(c)) {
            const size_t from = i;
            while (i < size && IsIdentChar(data[i]))
                ++i;
            t.t.kind = SPEffectToken::Ident;
            t.t.text.assign(data + from, i - from);
        } else if (IsDigit(c) || (c == '.' && IsDigit(peek(1)))) {
            const size_t from = i;
            if (c == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
                i += 2;
                while (i < size && IsHexDigit(data[i]))
                    ++i;
                t.t.number = static_cast<double>(std::strtoull(std::string(data + from + 2, i - from - 2).c_str(), nullptr, 16));
            } else {
                while (i < size && (IsDigit(data[i]) || data[i] == '.'))
                    ++i;
                if (i < size && (data[i] == 'e' || data[i] == 'E') &&
                    (IsDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && IsDigit(peek(2))))) {
                    i += 2;
                    while (i < size && IsDigit(data[i]))
                        ++i;
                }
                const std::string text(data + from, i - from);
                char* end = nullptr;
                t.t.number = std::strtod(text.c_str(), &end);
                if (end != text.c_str() + text.size())
                    Fail(file, line, "bad number '" + text + "'");
            }
            while (i < size && std::strchr("fFhHuUlL", data[i]) && data[i] != '\0')
                ++i;
            t.t.kind = SPEffectToken::Number;
            t.t.text.assign(data + from, i - from);
        } else if (c == '"' || c == '\'') {
            const size_t end = QuotedEnd(data, size, i);
            if (end < size && c == '"') {
                // Kept as written, escapes and all: include paths use backslashes as folder
                // separators.
                t.t.kind = SPEffectToken::String;
                t.t.text.assign(data + i + 1, end - i - 1);
                i = end + 1;
            } else if (end < size) {
                // A character constant: no effect has one, but '#' makes a string of it whole.
                t.t.kind = SPEffectToken::Other;
                t.t.text.assign(data + i, end + 1 - i);
                i = end + 1;
            } else {
                // Refused by the reader, unless a skipped #if block holds it.
                t.t.kind = SPEffectToken::Other;
                t.t.text = std::string(1, c);
                ++i;
            }
        } else if (std::strchr("{}()<>[];,=:|-+*/.!&?%^~#", c)) {
            t.t.kind = SPEffectToken::Punct;
            t.t.text = std::string(1, c);
            ++i;
        } else {
            // Left for the reader to refuse: inside a skipped #if block it does no harm.
            t.t.kind = SPEffectToken::Other;
            t.t.text = std::string(1, c);
            ++i;
        }
        out.push_back(std::move(t));
    }
    return out;
}

bool IsPunct(const Tok& t, const char* p)
{
    return t.t.kind == SPEffectToken::Punct && t.t.text == p;
}

// A token as the text writes it: a string with its quotes.
std::string Spelling(const SPEffectToken& t)
{
    return t.kind == SPEffectToken::String ? "\"" + t.text + "\"" : t.text;
}

struct Macro {
    uint32_t id = 0;
    bool function = false;
    bool variadic = false;
    std::vector<std::string> params;
    std::vector<Tok> body;
};

// Where tokens come from while macros are expanded: the files, or a list (an #if line, an
// argument). Expansions are put back in front to be read again; pending counts the tokens waiting
// in front, of every stream of one reading.
class TokenStream {
public:
    explicit TokenStream(size_t& pending) : m_pending(pending) {}
    virtual ~TokenStream() = default;
    virtual bool Next(Tok* out) = 0;
    void PushFront(std::vector<Tok> tokens)
    {
        m_pending += tokens.size();
        for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
            m_front.push_front(std::move(*it));
    }

protected:
    bool TakeFront(Tok* out)
    {
        if (m_front.empty())
            return false;
        *out = std::move(m_front.front());
        m_front.pop_front();
        --m_pending;
        return true;
    }

private:
    size_t& m_pending;
    std::deque<Tok> m_front;
};

// Reads a list the caller keeps alive, without a copy of it: an argument is read where it
// lies.
class ListStream final : public TokenStream {
public:
    ListStream(const std::vector<Tok>& tokens, size_t& pending) : TokenStream(pending), m_tokens(tokens) {}
    bool Next(Tok* out) override
    {
        if (TakeFront(out))
            return true;
        if (m_pos >= m_tokens.size())
            return false;
        *out = m_tokens[m_pos++];
        return true;
    }

private:
    const std::vector<Tok>& m_tokens;
    size_t m_pos = 0;
};

class Preprocessor;

class FileStream final : public TokenStream {
public:
    FileStream(Preprocessor& pp, size_t& pending) : TokenStream(pending), m_pp(pp) {}
    bool Next(Tok* out) override;

private:
    Preprocessor& m_pp;
};

class Preprocessor {
public:
    Preprocessor(const EffectIncludeReader& include, SPEffectSource& out) : m_include(include), m_out(out) {}

    void Run(const char* data, size_t size)
    {
        m_out.files.assign(1, "");
        PushFile(Lex(data, size, 0), 0);
        FileStream stream(*this, m_pending);
        Tok t;
        while (NextExpanded(stream, &t))
            Emit(std::move(t.t));
        SPEffectToken end;
        end.line = m_lastLine;
        m_out.tokens.push_back(std::move(end));
    }

    SPEffectHideCost HideCost() const { return {m_hide.steps, m_hide.entries}; }

    // The next token of the files with directives run and skipped blocks left out.
    bool NextSource(Tok* out)
    {
        while (!m_files.empty()) {
            File& f = m_files.back();
            if (f.pos >= f.tokens.size()) {
                if (!f.conditions.empty())
                    Fail(f.index, f.conditions.back().line, "#if has no #endif");
                m_files.pop_back();
                continue;
            }
            Tok& t = f.tokens[f.pos];
            if (t.bol && IsPunct(t, "#")) {
                Directive();
                continue;
            }
            ++f.pos;
            if (!Active())
                continue;
            *out = std::move(t);
            return true;
        }
        return false;
    }

private:
    struct Condition {
        bool active;      // this block's text is read
        bool taken;       // one block of the chain has been read
        bool parentActive;
        bool sawElse;
        int line;
    };
    struct File {
        std::vector<Tok> tokens;
        size_t pos = 0;
        uint16_t index = 0;
        std::vector<Condition> conditions;
    };

    bool Active() const
    {
        const File& f = m_files.back();
        return f.conditions.empty() || f.conditions.back().active;
    }

    void PushFile(std::vector<Tok> tokens, uint16_t index)
    {
        File f;
        f.tokens = std::move(tokens);
        f.index = index;
        m_files.push_back(std::move(f));
    }

    void Emit(SPEffectToken t)
    {
        if (Held() >= kEffectTokenLimit)
            Fail(t.file, t.line, TooManyTokens());
        m_lastLine = t.line;
        m_out.tokens.push_back(std::move(t));
    }

    // What the effect holds: the tokens it has expanded to and those waiting to be read again (an
    // expansion in its macro's place, a directive's line). The arguments of the calls being
    // expanded are counted apart.
    size_t Held() const { return m_out.tokens.size() + m_pending; }

    static std::string TooManyTokens()
    {
        return "the effect expands to more than " + std::to_string(kEffectTokenLimit) + " tokens";
    }

    // The tokens a directive's line expands to, counted with what the effect holds as they grow.
    std::vector<Tok> ExpandLine(const std::vector<Tok>& tokens, uint16_t file, int line)
    {
        ListStream s(tokens, m_pending);
        std::vector<Tok> out;
        Tok t;
        while (NextExpanded(s, &t)) {
            if (Held() >= kEffectTokenLimit)
                Fail(file, line, TooManyTokens());
            ++m_pending;
            out.push_back(std::move(t));
        }
        m_pending -= out.size();
        return out;
    }

    // ------------------------------------------------------------ directives

    // The rest of the directive's line.
    std::vector<Tok> DirectiveLine(File& f)
    {
        std::vector<Tok> line;
        while (f.pos < f.tokens.size() && !f.tokens[f.pos].bol)
            line.push_back(f.tokens[f.pos++]);
        return line;
    }

    void Directive()
    {
        File& f = m_files.back();
        const Tok hash = f.tokens[f.pos++];
        std::vector<Tok> line = DirectiveLine(f);
        if (line.empty())
            return;  // the null directive
        const std::string name = line[0].t.kind == SPEffectToken::Ident ? line[0].t.text : "";
        line.erase(line.begin());
        const uint16_t file = f.index;
        const int at = hash.t.line;
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            const bool parent = Active();
            bool value = false;
            if (parent) {
                if (name == "if")
                    value = Evaluate(line, file, at) != 0;
                else {
                    MacroName(line, file, at, name);
                    value = (m_macros.count(line[0].t.text) > 0) == (name == "ifdef");
                }
            }
            f.conditions.push_back({parent && value, value, parent, false, at});
            return;
        }
        if (name == "elif" || name == "else" || name == "endif") {
            if (f.conditions.empty())
                Fail(file, at, "#" + name + " without #if");
            Condition& c = f.conditions.back();
            if (name == "endif") {
                f.conditions.pop_back();
                return;
            }
            if (c.sawElse)
                Fail(file, at, "#" + name + " after #else");
            if (name == "else") {
                c.sawElse = true;
                c.active = c.parentActive && !c.taken;
                c.taken = true;
                return;
            }
            const bool value = c.parentActive && !c.taken && Evaluate(line, file, at) != 0;
            c.active = value;
            c.taken |= value;
            return;
        }
        if (!Active())
            return;
        if (name == "define")
            Define(line, file, at);
        else if (name == "undef")
            Undefine(line, file, at);
        else if (name == "include")
            Include(line, file, at);
        else if (name == "error")
            Fail(file, at, "#error" + Spell(line));
        else if (name == "pragma" || name == "line" || name == "warning")
            return;  // nothing here depends on them
        else
            Fail(file, at, "unknown directive #" + (name.empty() ? line.empty() ? "" : line[0].t.text : name));
    }

    void Undefine(const std::vector<Tok>& line, uint16_t file, int at)
    {
        MacroName(line, file, at, "undef");
        // A macro being expanded stays alive through its own pointer (an #undef may stand inside
        // its arguments).
        m_macros.erase(line[0].t.text);
    }

    static void MacroName(const std::vector<Tok>& line, uint16_t file, int at, const std::string& directive)
    {
        if (line.empty() || line[0].t.kind != SPEffectToken::Ident)
            Fail(file, at, "#" + directive + " takes a macro name");
    }

    void Define(std::vector<Tok>& line, uint16_t file, int at)
    {
        MacroName(line, file, at, "define");
        Macro m;
        m.id = m_nextId++;
        const std::string name = line[0].t.text;
        size_t i = 1;
        // A '(' right after the name makes a function-like macro.
        if (i < line.size() && IsPunct(line[i], "(") && !line[i].t.spaceBefore) {
            m.function = true;
            ++i;
            bool expectName = true;
            while (true) {
                if (i >= line.size())
                    Fail(file, at, "parameters of macro '" + name + "' are not closed");
                const Tok& t = line[i++];
                if (IsPunct(t, ")") && (!expectName || m.params.empty()))
                    break;
                if (expectName && IsPunct(t, ".") && i + 1 < line.size() && IsPunct(line[i], ".") &&
                    IsPunct(line[i + 1], ".")) {
                    i += 2;
                    m.variadic = true;
                    m.params.push_back("__VA_ARGS__");
                    if (i >= line.size() || !IsPunct(line[i], ")"))
                        Fail(file, at, "'...' ends the parameters of macro '" + name + "'");
                    ++i;
                    break;
                }
                if (expectName && t.t.kind == SPEffectToken::Ident) {
                    m.params.push_back(t.t.text);
                    expectName = false;
                } else if (!expectName && IsPunct(t, ",")) {
                    expectName = true;
                } else if (!expectName && IsPunct(t, ")")) {
                    break;
                } else {
                    Fail(file, at, "bad parameter list of macro '" + name + "'");
                }
            }
        }
        m.body.assign(line.begin() + static_cast<ptrdiff_t>(i), line.end());
        for (Tok& t : m.body)
            t.bol = false;
        m_macros[name] = std::make_shared<const Macro>(std::move(m));
    }

    void Include(std::vector<Tok>& line, uint16_t file, int at)
    {
        if (line.empty() || (line[0].t.kind != SPEffectToken::String && !IsPunct(line[0], "<"))) {
            // A macro that expands to the name.
            const std::vector<Tok> written = std::move(line);
            line = ExpandLine(written, file, at);
        }
        std::string name;
        if (!line.empty() && line[0].t.kind == SPEffectToken::String) {
            name = line[0].t.text;
        } else if (!line.empty() && IsPunct(line[0], "<")) {
            size_t i = 1;
            for (; i < line.size() && !IsPunct(line[i], ">"); ++i)
                name += (line[i].t.spaceBefore && i > 1 ? " " : "") + line[i].t.text;
            if (i >= line.size())
                Fail(file, at, "#include <...> is not closed");
        } else {
            Fail(file, at, "#include takes a file name");
        }
        if (m_files.size() > static_cast<size_t>(kEffectIncludeDepth))
            Fail(file, at, "#include nests deeper than " + std::to_string(kEffectIncludeDepth) + " files");
        std::string bytes;
        if (!m_include || !m_include(name, &bytes))
            Fail(file, at, "cannot include '" + name + "'");
        // A file included again and again is text made again and again.
        if (bytes.size() > kEffectTextBytes - m_madeBytes)
            Fail(file, at, TooMuchText());
        m_madeBytes += bytes.size();
        if (m_out.files.size() >= 0xFFFF)
            Fail(file, at, "too many included files");
        const auto index = static_cast<uint16_t>(m_out.files.size());
        m_out.files.push_back(name);
        PushFile(Lex(bytes.data(), bytes.size(), index), index);
    }

    static std::string Spell(const std::vector<Tok>& line)
    {
        std::string s;
        for (const Tok& t : line)
            s += (t.t.spaceBefore || s.empty() ? " " : "") +
                 (t.t.kind == SPEffectToken::String ? "\"" + t.t.text + "\"" : t.t.text);
        return s;
    }

    // ------------------------------------------------------------ #if expressions

    int64_t Evaluate(const std::vector<Tok>& line, uint16_t file, int at)
    {
        // "defined X" and "defined(X)" are read before any macro is expanded.
        std::vector<Tok> pre;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i].t.kind == SPEffectToken::Ident && line[i].t.text == "defined") {
                const bool paren = i + 1 < line.size() && IsPunct(line[i + 1], "(");
                const size_t n = i + (paren ? 2 : 1);
                if (n >= line.size() || line[n].t.kind != SPEffectToken::Ident || (paren && (n + 1 >= line.size() || !IsPunct(line[n + 1], ")"))))
                    Fail(file, at, "'defined' takes a macro name");
                Tok v = line[i];
                v.t.kind = SPEffectToken::Number;
                v.t.number = m_macros.count(line[n].t.text) ? 1 : 0;
                v.t.text = v.t.number ? "1" : "0";
                pre.push_back(v);
                i = n + (paren ? 1 : 0);
                continue;
            }
            pre.push_back(line[i]);
        }
        m_expr = ExpandLine(pre, file, at);
        if (m_expr.empty())
            Fail(file, at, "#if has no expression");
        m_exprPos = 0;
        m_exprDepth = 0;
        m_exprFile = file;
        m_exprLine = at;
        const int64_t v = Conditional();
        if (m_exprPos != m_expr.size())
            Fail(file, at, "unexpected '" + m_expr[m_exprPos].t.text + "' in #if");
        return v;
    }

    // Operators are single-character tokens; two written together ("&&", "<=") form one.
    bool Op(const char* op)
    {
        const size_t n = std::strlen(op);
        if (m_exprPos + n > m_expr.size())
            return false;
        for (size_t k = 0; k < n; ++k) {
            const Tok& t = m_expr[m_exprPos + k];
            if (t.t.kind != SPEffectToken::Punct || t.t.text[0] != op[k] || (k > 0 && t.t.spaceBefore))
                return false;
        }
        // "<" is not "<=" or "<<", "&" is not "&&"...
        if (n == 1 && m_exprPos + 1 < m_expr.size()) {
            const Tok& next = m_expr[m_exprPos + 1];
            if (next.t.kind == SPEffectToken::Punct && !next.t.spaceBefore) {
                const char c = next.t.text[0];
                const char o = op[0];
                if ((o == '<' && (c == '<' || c == '=')) || (o == '>' && (c == '>' || c == '=')) ||
                    (o == '&' && c == '&') || (o == '|' && c == '|') || ((o == '=' || o == '!') && c == '='))
                    return false;
            }
        }
        m_exprPos += n;
        return true;
    }
    [[noreturn]] void ExprFail(const std::string& what) const { Fail(m_exprFile, m_exprLine, what + " in #if"); }

    // Nesting is bounded, so no text can run the reader out of stack.
    struct Nest {
        explicit Nest(Preprocessor& pp) : m_pp(pp)
        {
            if (++m_pp.m_exprDepth > kExpressionDepth)
                m_pp.ExprFail("the expression nests too deeply");
        }
        ~Nest() { --m_pp.m_exprDepth; }
        Preprocessor& m_pp;
    };

    int64_t Conditional()
    {
        const Nest nest(*this);
        const int64_t c = Binary(0);
        if (!Op("?"))
            return c;
        const int64_t a = Conditional();
        if (!Op(":"))
            ExprFail("'?' without ':'");
        const int64_t b = Conditional();
        return c ? a : b;
    }

    int64_t Binary(int level)
    {
        static const std::vector<std::vector<const char*>> levels = {
            {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"<<", ">>"}, {"+", "-"},
            {"*", "/", "%"}};
        if (level >= static_cast<int>(levels.size()))
            return Unary();
        int64_t v = Binary(level + 1);
        for (bool more = true; more;) {
            more = false;
            for (const char* op : levels[static_cast<size_t>(level)]) {
                if (!Op(op))
                    continue;
                const int64_t r = Binary(level + 1);
                const std::string o = op;
                if ((o == "/" || o == "%") && r == 0)
                    ExprFail("division by zero");
                const uint64_t ul = static_cast<uint64_t>(v), ur = static_cast<uint64_t>(r);
                if (o == "||") v = v || r;
                else if (o == "&&") v = v && r;
                else if (o == "|") v = v | r;
                else if (o == "^") v = v ^ r;
                else if (o == "&") v = v & r;
                else if (o == "==") v = v == r;
                else if (o == "!=") v = v != r;
                else if (o == "<=") v = v <= r;
                else if (o == ">=") v = v >= r;
                else if (o == "<") v = v < r;
                else if (o == ">") v = v > r;
                else if (o == "<<") v = static_cast<int64_t>(ul << (ur & 63));
                else if (o == ">>") v = v >> (ur & 63);
                else if (o == "+") v = static_cast<int64_t>(ul + ur);
                else if (o == "-") v = static_cast<int64_t>(ul - ur);
                else if (o == "*") v = static_cast<int64_t>(ul * ur);
                else if (o == "/") v = (v == INT64_MIN && r == -1) ? v : v / r;
                else v = (v == INT64_MIN && r == -1) ? 0 : v % r;
                more = true;
                break;
            }
        }
        return v;
    }

    int64_t Unary()
    {
        const Nest nest(*this);
        if (Op("!"))
            return !Unary();
        if (Op("~"))
            return ~Unary();
        if (Op("-"))
            return static_cast<int64_t>(0 - static_cast<uint64_t>(Unary()));
        if (Op("+"))
            return Unary();
        if (Op("(")) {
            const int64_t v = Conditional();
            if (!Op(")"))
                ExprFail("')' missing");
            return v;
        }
        if (m_exprPos >= m_expr.size())
            ExprFail("the expression ends early");
        const Tok& t = m_expr[m_exprPos++];
        if (t.t.kind == SPEffectToken::Number) {
            const double n = t.t.number;
            return n >= 9.2e18 ? INT64_MAX : n <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(n);
        }
        if (t.t.kind == SPEffectToken::Ident)
            return t.t.text == "true" ? 1 : 0;  // a name that is no macro counts as 0
        ExprFail("unexpected '" + t.t.text + "'");
    }

    // ------------------------------------------------------------ macro expansion

public:
    // The next token of the stream with macros expanded.
    bool NextExpanded(TokenStream& s, Tok* out)
    {
        while (s.Next(out)) {
            if (out->t.kind != SPEffectToken::Ident)
                return true;
            auto it = m_macros.find(out->t.text);
            if (it == m_macros.end() || m_hide.Contains(out->hide, it->second->id, *out))
                return true;
            const std::shared_ptr<const Macro> macro = it->second;
            const Tok name = *out;
            if (!Expand(s, name, *macro))
                return true;
        }
        return false;
    }

private:
    void CountExpansion(const Tok& at)
    {
        if (++m_expansions > kExpansionLimit)
            Fail(at.t.file, at.t.line, "macros expand more than " + std::to_string(kExpansionLimit) + " times");
    }

    // Replaces the macro's name (and its arguments) by its body in front of the stream; false
    // when a function-like macro's name is not followed by '('.
    bool Expand(TokenStream& s, const Tok& name, const Macro& m)
    {
        CountExpansion(name);
        HideSet hide = name.hide;
        std::vector<std::vector<Tok>> args;
        size_t copies = 0;
        if (m.function) {
            Tok open;
            if (!s.Next(&open))
                return false;
            if (!IsPunct(open, "(")) {
                s.PushFront({open});
                return false;
            }
            Tok close;
            args = ReadArguments(s, name, m, &close, &copies);
            // The expansion may not expand this macro again, but the arguments' tokens keep theirs.
            hide = m_hide.Intersect(hide, close.hide, name);
        }
        // The name's set did not hold the macro, or it would not be expanded.
        hide = m_hide.With(hide, m.id, name);
        Made made = Substitute(m, args, name);
        m_argumentCopies -= copies;
        m_madeBytes += made.bytes;
        m_madeTokens += made.tokens.size();
        std::vector<Tok> result = std::move(made.tokens);
        // Tokens copied out of one argument mostly share one set: they share its union too, made
        // once (the map keeps the set it is keyed by alive, so no other takes its address).
        std::unordered_map<const HideNode*, std::pair<HideSet, HideSet>> unions;
        for (size_t k = 0; k < result.size(); ++k) {
            Tok& t = result[k];
            if (!t.hide || t.hide == hide) {
                t.hide = hide;
            } else {
                auto [it, fresh] = unions.try_emplace(t.hide.get());
                if (fresh)
                    it->second = {t.hide, m_hide.Union(t.hide, hide, name)};
                t.hide = it->second.second;
            }
            t.t.file = name.t.file;
            t.t.line = name.t.line;
            t.bol = false;
            if (k == 0)
                t.t.spaceBefore = name.t.spaceBefore;
        }
        s.PushFront(std::move(result));
        return true;
    }

    // copies: the tokens read that count as copies (see CountArgumentCopy).
    std::vector<std::vector<Tok>> ReadArguments(TokenStream& s, const Tok& name, const Macro& m, Tok* close,
                                                size_t* copies)
    {
        std::vector<std::vector<Tok>> args(1);
        int depth = 0;
        size_t count = 0;
        while (true) {
            Tok t;
            if (!s.Next(&t))
                Fail(name.t.file, name.t.line, "arguments of macro '" + name.t.text + "' are not closed");
            if (++count > kEffectTokenLimit)
                Fail(name.t.file, name.t.line, "arguments of macro '" + name.t.text + "' are too long");
            *copies += CountArgumentCopy(name);
            if (IsPunct(t, "(")) {
                ++depth;
            } else if (IsPunct(t, ")")) {
                if (depth-- == 0) {
                    *close = std::move(t);
                    break;
                }
            } else if (IsPunct(t, ",") && depth == 0 && !(m.variadic && args.size() == m.params.size())) {
                args.emplace_back();
                continue;
            }
            args.back().push_back(std::move(t));
        }
        if (args.size() == 1 && args[0].empty() && m.params.empty())
            args.clear();
        if (m.variadic && args.size() + 1 == m.params.size())
            args.emplace_back();
        if (args.size() != m.params.size())
            Fail(name.t.file, name.t.line, "macro '" + name.t.text + "' takes " + std::to_string(m.params.size()) +
                                                " arguments, given " + std::to_string(args.size()));
        return args;
    }

    // A call read inside an argument being expanded copies its own arguments out of that
    // argument, and a call inside those copies them again: n calls nested in one another copy the
    // rest of the text n times over, in one-byte tokens the bounds in bytes do not see. The copies
    // held at once are bounded as the effect is, and all of them count with the tokens expansions
    // make. Returns 1 for a copy.
    size_t CountArgumentCopy(const Tok& name)
    {
        if (m_argumentDepth == 0)
            return 0;
        if (++m_argumentCopies > kEffectTokenLimit)
            Fail(name.t.file, name.t.line, "arguments of macro '" + name.t.text +
                                               "' nest macro calls that copy more than " +
                                               std::to_string(kEffectTokenLimit) + " tokens");
        if (++m_madeTokens > kEffectTokensMade)
            Fail(name.t.file, name.t.line, TooManyMade());
        return 1;
    }

    // One token more in the expanded arguments of the calls being expanded, held until their
    // expansions are made. (The arguments as read are bounded by the call and by the copies
    // above.)
    void HoldExpandedArgument(const Tok& at)
    {
        if (++m_expandedArguments > kEffectTokenLimit)
            Fail(at.t.file, at.t.line, "the arguments of the macros being expanded expand to more than " +
                                           std::to_string(kEffectTokenLimit) + " tokens");
    }

    // Each argument is expanded before it is substituted, one level deeper than the call: the
    // nesting is bounded, as an #if expression's is, so no text can run the reader out of stack.
    struct ArgumentNest {
        ArgumentNest(Preprocessor& pp, const Tok& at) : m_pp(pp)
        {
            if (m_pp.m_argumentDepth >= kEffectArgumentDepth)
                Fail(at.t.file, at.t.line, "arguments of macro '" + at.t.text + "' nest macro calls more than " +
                                               std::to_string(kEffectArgumentDepth) + " deep");
            ++m_pp.m_argumentDepth;
        }
        ~ArgumentNest() { --m_pp.m_argumentDepth; }
        Preprocessor& m_pp;
    };

    // The argument of the macro named by `at`, expanded, held until the expansion is made.
    std::vector<Tok> ExpandArgument(const std::vector<Tok>& tokens, const Tok& at)
    {
        const ArgumentNest nest(*this, at);
        ListStream s(tokens, m_pending);
        std::vector<Tok> out;
        Tok t;
        while (NextExpanded(s, &t)) {
            HoldExpandedArgument(at);
            out.push_back(std::move(t));
        }
        return out;
    }

    // What one expansion makes: its tokens and their bytes.
    struct Made {
        std::vector<Tok> tokens;
        size_t bytes = 0;
    };

    static std::string TooManyMade()
    {
        return "macros make more than " + std::to_string(kEffectTokensMade) + " tokens";
    }

    static std::string TooMuchText()
    {
        return "the effect makes more than " + std::to_string(kEffectTextBytes >> 20) + " MB of text";
    }

    // Fails when bytes more would take the expansion, or the effect, past its bound in bytes:
    // checked before a long text is built, not after.
    void Room(const Made& out, size_t bytes, const Tok& at) const
    {
        if (bytes > kEffectExpansionBytes - out.bytes)
            Fail(at.t.file, at.t.line, "macro '" + at.t.text + "' expands to more than " +
                                           std::to_string(kEffectExpansionBytes >> 20) + " MB");
        if (out.bytes + bytes > kEffectTextBytes - m_madeBytes)
            Fail(at.t.file, at.t.line, TooMuchText());
    }

    // Counts a token an expansion makes against the bounds on all expansions, as it is made: a
    // body that names a long argument many times fails before it is built. The expansion takes
    // the place of the macro's name, so with what the effect holds already it is what the effect
    // will hold.
    void Grow(Made& out, Tok t, const Tok& at)
    {
        if (out.tokens.size() >= kEffectExpansionLimit)
            Fail(at.t.file, at.t.line, "macro '" + at.t.text + "' expands too far");
        if (Held() + out.tokens.size() >= kEffectTokenLimit)
            Fail(at.t.file, at.t.line, TooManyTokens());
        if (m_madeTokens + out.tokens.size() >= kEffectTokensMade)
            Fail(at.t.file, at.t.line, TooManyMade());
        Room(out, t.t.text.size(), at);
        out.bytes += t.t.text.size();
        out.tokens.push_back(std::move(t));
    }

    // A macro's body with its arguments in place (see Substitute).
    struct Substitution {
        const Macro& m;
        const std::vector<std::vector<Tok>>& args;
        const Tok& at;
        std::vector<std::unique_ptr<std::vector<Tok>>> expanded;  // each argument expanded once
        Made out;
        // An operand of '##' that is an empty argument (a placemarker) ends what is written:
        // whether it had a space before it.
        std::optional<bool> placemarker;
    };

    int Param(const Macro& m, const Tok& t) const
    {
        if (t.t.kind != SPEffectToken::Ident)
            return -1;
        for (size_t k = 0; k < m.params.size(); ++k) {
            if (m.params[k] == t.t.text)
                return static_cast<int>(k);
        }
        return -1;
    }

    // '##' starts at body[i].
    static bool IsPaste(const std::vector<Tok>& body, size_t i)
    {
        return i + 1 < body.size() && IsPunct(body[i], "#") && IsPunct(body[i + 1], "#") && !body[i + 1].t.spaceBefore;
    }

    // '# parameter' starts at body[i].
    bool IsStringize(const Macro& m, size_t i) const
    {
        return m.function && i + 1 < m.body.size() && IsPunct(m.body[i], "#") && Param(m, m.body[i + 1]) >= 0;
    }

    // The body tokens the operand at body[i] takes: two for '# parameter', else one.
    size_t OperandLength(const Macro& m, size_t i) const { return IsStringize(m, i) ? 2 : 1; }

    // The operand at body[i] as written: a parameter is its argument not expanded (empty for an
    // empty argument), '# parameter' the argument as a string, another token itself.
    std::vector<Tok> Operand(Substitution& sub, size_t i)
    {
        const Tok& t = sub.m.body[i];
        if (IsStringize(sub.m, i))
            return {Stringize(sub, t, sub.args[static_cast<size_t>(Param(sub.m, sub.m.body[i + 1]))])};
        const int p = Param(sub.m, t);
        std::vector<Tok> tokens = p >= 0 ? sub.args[static_cast<size_t>(p)] : std::vector<Tok>{t};
        if (!tokens.empty())
            tokens[0].t.spaceBefore = t.t.spaceBefore;
        return tokens;
    }

    // '#': the argument spelled as one string, one space where it had any between its tokens; the
    // quotes and backslashes of its strings and character constants are escaped, so the string
    // reads back as the argument was written (C's rule).
    Tok Stringize(Substitution& sub, const Tok& hash, const std::vector<Tok>& arg) const
    {
        Tok str = hash;
        str.t.kind = SPEffectToken::String;
        str.t.text.clear();
        for (size_t k = 0; k < arg.size(); ++k) {
            // A character the effect cannot hold (a quote left open, a backslash) is escaped too,
            // so the string is always one the reader can read back.
            const bool quoted = arg[k].t.kind == SPEffectToken::String || arg[k].t.kind == SPEffectToken::Other;
            const std::string spelled = Spelling(arg[k].t);
            std::string piece = k > 0 && arg[k].t.spaceBefore ? " " : "";
            for (char c : spelled) {
                if (quoted && (c == '"' || c == '\\'))
                    piece += '\\';
                piece += c;
            }
            Room(sub.out, str.t.text.size() + piece.size(), sub.at);
            str.t.text += piece;
        }
        return str;
    }

    // A parameter with no '##' beside it is its argument expanded.
    void WriteExpanded(Substitution& sub, const Tok& t, size_t param)
    {
        if (!sub.expanded[param])
            sub.expanded[param] = std::make_unique<std::vector<Tok>>(ExpandArgument(sub.args[param], sub.at));
        const std::vector<Tok>& a = *sub.expanded[param];
        for (size_t k = 0; k < a.size(); ++k) {
            Tok x = a[k];
            if (k == 0)
                x.t.spaceBefore = t.t.spaceBefore;
            Grow(sub.out, std::move(x), sub.at);
        }
    }

    void WriteAll(Substitution& sub, std::vector<Tok> tokens)
    {
        for (Tok& t : tokens)
            Grow(sub.out, std::move(t), sub.at);
    }

    // '##' at body[i]: the token before it and the first of the operand after it glued into one;
    // an empty operand on either side leaves the other as it stands, two leave nothing. Returns
    // where the body goes on.
    size_t Paste(Substitution& sub, size_t i)
    {
        const size_t j = i + 2;
        if (i == 0 || j >= sub.m.body.size())
            Fail(sub.at.t.file, sub.at.t.line, "'##' at an end of macro '" + sub.at.t.text + "'");
        std::vector<Tok> right = Operand(sub, j);
        if (sub.placemarker) {
            if (!right.empty())
                right[0].t.spaceBefore = *sub.placemarker;
            sub.placemarker = right.empty() ? sub.placemarker : std::nullopt;
            WriteAll(sub, std::move(right));
        } else if (!right.empty()) {
            Tok& left = sub.out.tokens.back();
            const std::string added = Spelling(right[0].t);
            Room(sub.out, added.size(), sub.at);
            const std::string glued = Spelling(left.t) + added;
            std::vector<Tok> lexed = Lex(glued.data(), glued.size(), sub.at.t.file);
            const bool space = left.t.spaceBefore;
            sub.out.bytes -= left.t.text.size();
            sub.out.tokens.pop_back();
            // Glued into nothing (a comment): nothing is left to glue onto.
            if (lexed.empty())
                sub.placemarker = space;
            for (size_t k = 0; k < lexed.size(); ++k)
                lexed[k].t.spaceBefore = k == 0 && space;
            WriteAll(sub, std::move(lexed));
            right.erase(right.begin());
            WriteAll(sub, std::move(right));
        }
        return j + OperandLength(sub.m, j);
    }

    Made Substitute(const Macro& m, const std::vector<std::vector<Tok>>& args, const Tok& at)
    {
        Substitution sub{m, args, at, {}, {}, {}};
        sub.expanded.resize(args.size());
        const std::vector<Tok>& body = m.body;
        for (size_t i = 0; i < body.size();) {
            if (IsPaste(body, i)) {
                i = Paste(sub, i);
                continue;
            }
            sub.placemarker.reset();
            const size_t next = i + OperandLength(m, i);
            const int p = Param(m, body[i]);
            if (IsPaste(body, next)) {
                // The left operand of '##', as written.
                std::vector<Tok> left = Operand(sub, i);
                if (left.empty())
                    sub.placemarker = body[i].t.spaceBefore;
                WriteAll(sub, std::move(left));
            } else if (p >= 0) {
                WriteExpanded(sub, body[i], static_cast<size_t>(p));
            } else {
                WriteAll(sub, Operand(sub, i));
            }
            i = next;
        }
        for (const std::unique_ptr<std::vector<Tok>>& e : sub.expanded)
            m_expandedArguments -= e ? e->size() : 0;
        return std::move(sub.out);
    }

    static constexpr size_t kExpansionLimit = 50000;
    static constexpr int kExpressionDepth = 200;

    const EffectIncludeReader& m_include;
    SPEffectSource& m_out;
    std::vector<File> m_files;
    std::map<std::string, std::shared_ptr<const Macro>> m_macros;
    HideSets m_hide;
    uint32_t m_nextId = 1;
    size_t m_expansions = 0;
    size_t m_pending = 0;  // tokens waiting to be read again, in every stream's front and directive lines
    size_t m_expandedArguments = 0;  // tokens of the expanded arguments of the calls being expanded
    size_t m_madeTokens = 0;  // every expansion's tokens, and every copy of an argument's
    int m_argumentDepth = 0;  // arguments being expanded, one inside another
    size_t m_argumentCopies = 0;  // tokens held in arguments read inside arguments being expanded
    size_t m_madeBytes = 0;  // the included files' and every expansion's bytes
    int m_lastLine = 1;
    std::vector<Tok> m_expr;
    size_t m_exprPos = 0;
    int m_exprDepth = 0;
    uint16_t m_exprFile = 0;
    int m_exprLine = 0;
};

bool FileStream::Next(Tok* out)
{
    return TakeFront(out) || m_pp.NextSource(out);
}

} // namespace

std::string EffectLocation(const SPEffectSource& source, uint16_t file, int line)
{
    const std::string where = "line " + std::to_string(line);
    if (file == 0 || file >= source.files.size())
        return where;
    return source.files[file] + " " + where;
}

bool PreprocessEffect(const char* data, size_t size, const EffectIncludeReader& include, SPEffectSource* out,
                      std::string* error, SPEffectHideCost* cost)
{
    *out = SPEffectSource{};
    Preprocessor pp(include, *out);
    bool ok = true;
    try {
        pp.Run(data, size);
    } catch (const PreprocessError& e) {
        if (error)
            *error = EffectLocation(*out, e.file, e.line) + ": " + e.what;
        *out = SPEffectSource{};
        ok = false;
    }
    if (cost)
        *cost = pp.HideCost();
    return ok;
}
