#include "Render/EffectPreprocessor.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "Platform/CharClass.h"
#include "Render/EffectBudget.h"
#include "Render/EffectCondition.h"
#include "Render/EffectHideSets.h"
#include "Render/EffectLexer.h"

namespace EffectPreprocessing {
namespace {

struct Macro {
    uint32_t id = 0;
    bool function = false;
    bool variadic = false;
    std::vector<std::string> params;
    std::vector<Tok> body;
    std::vector<int> param;  // by body token: the parameter it names, or -1
    size_t bytes = 0;        // the body's text, held while the macro is defined
};

// Where tokens come from while macros are expanded: the files, or a list (an #if line, an
// argument). Expansions are put back in front to be read again, each list as it was made (moving
// each token into another list cost more than the work on it); the budget holds what waits there.
class TokenStream {
public:
    explicit TokenStream(Budget& budget) : m_budget(budget) {}
    virtual ~TokenStream() = default;
    virtual bool Next(Tok* out) = 0;

    // An expansion, held since it was made.
    void PushFront(std::vector<Tok> tokens)
    {
        if (!tokens.empty())
            m_front.push_back({std::move(tokens), 0});
    }

    // A token read that is not taken after all.
    void PutBack(Tok t)
    {
        m_budget.Hold(t, t);
        std::vector<Tok> one;
        one.push_back(std::move(t));
        m_front.push_back({std::move(one), 0});
    }

protected:
    Budget& m_budget;

    bool TakeFront(Tok* out)
    {
        if (m_front.empty())
            return false;
        Waiting& w = m_front.back();
        *out = std::move(w.tokens[w.next++]);
        m_budget.Release(*out);
        if (w.next == w.tokens.size())
            m_front.pop_back();
        return true;
    }

private:
    struct Waiting {
        std::vector<Tok> tokens;
        size_t next;
    };

    std::vector<Waiting> m_front;  // the last is read first
};

// Reads a list the caller keeps alive, without a copy of the list: an argument is read where it
// lies. Each token read is a copy, which costs what it copies: a long token passed down calls
// nested in arguments is copied again at each level.
class ListStream final : public TokenStream {
public:
    ListStream(const std::vector<Tok>& tokens, Budget& budget) : TokenStream(budget), m_tokens(tokens) {}
    bool Next(Tok* out) override
    {
        if (TakeFront(out))
            return true;
        if (m_pos >= m_tokens.size())
            return false;
        const Tok& t = m_tokens[m_pos++];
        m_budget.Spend(t.t.text.size(), t);
        *out = t;
        return true;
    }

private:
    const std::vector<Tok>& m_tokens;
    size_t m_pos = 0;
};

class Preprocessor;

class FileStream final : public TokenStream {
public:
    FileStream(Preprocessor& pp, Budget& budget) : TokenStream(budget), m_pp(pp) {}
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
        Tok start;
        start.t.line = 1;
        m_budget.Spend(size, start);  // a step for each byte lexed, as for an included file
        PushFile(data, size, nullptr, 0);
        FileStream stream(*this, m_budget);
        Tok t;
        while (NextExpanded(stream, &t))
            Emit(std::move(t));
        SPEffectToken end;
        end.line = m_lastLine;
        m_out.tokens.push_back(std::move(end));
    }

    SPEffectCost Cost() const { return m_budget.Cost(); }

    // The next token of the files with directives run and skipped blocks left out.
    bool NextSource(Tok* out)
    {
        while (!m_files.empty()) {
            File& f = m_files.back();
            const Tok* t = f.Peek();
            if (!t) {
                if (!f.blocks.empty())
                    Fail(f.index, f.blocks.back().line, "#if has no #endif");
                m_budget.Release(0, f.bytes ? f.bytes->size() : 0);
                m_files.pop_back();
                continue;
            }
            if (t->bol && IsPunct(*t, "#")) {
                Directive();
                continue;
            }
            *out = f.Take();
            if (Active())
                return true;
        }
        return false;
    }

private:
    // One block of an #if chain.
    struct Block {
        bool active;  // this block's text is read
        bool taken;   // one block of the chain has been read
        bool parentActive;
        bool sawElse;
        int line;
    };
    // A file being read, a token ahead.
    struct File {
        File(const char* data, size_t size, std::unique_ptr<const std::string> own, uint16_t i)
            : bytes(std::move(own)), lexer(data, size, i), index(i)
        {
        }
        const Tok* Peek()
        {
            if (!ahead)
                ahead = lexer.Next(&next);
            return ahead ? &next : nullptr;
        }
        Tok Take()
        {
            ahead = false;
            return std::move(next);
        }

        std::unique_ptr<const std::string> bytes;  // an included file's, which the lexer reads
        Lexer lexer;
        Tok next;
        bool ahead = false;
        uint16_t index;
        std::vector<Block> blocks;
    };

    bool Active() const
    {
        const File& f = m_files.back();
        return f.blocks.empty() || f.blocks.back().active;
    }

    void PushFile(const char* data, size_t size, std::unique_ptr<const std::string> own, uint16_t index)
    {
        m_files.emplace_back(data, size, std::move(own), index);
    }

    // The effect's own tokens are held to the end.
    void Emit(Tok t)
    {
        m_budget.Hold(t, t);
        m_lastLine = t.t.line;
        m_out.tokens.push_back(std::move(t.t));
    }

    // The tokens a directive's line expands to, held while they grow.
    std::vector<Tok> ExpandLine(const std::vector<Tok>& tokens)
    {
        ListStream s(tokens, m_budget);
        std::vector<Tok> out;
        Tok t;
        while (NextExpanded(s, &t)) {
            m_budget.Hold(t, t);
            out.push_back(std::move(t));
        }
        m_budget.Release(out.size(), Budget::Bytes(out));
        return out;
    }

    // ------------------------------------------------------------ directives

    // What a directive's line holds while it is worked on (a line may be as long as its file,
    // skipped or not); a #define keeps its body's share.
    struct LineHold {
        explicit LineHold(Budget& b) : budget(b) {}
        LineHold(const LineHold&) = delete;
        LineHold& operator=(const LineHold&) = delete;
        ~LineHold() { budget.Release(tokens, bytes); }
        Budget& budget;
        size_t tokens = 0;
        size_t bytes = 0;
    };

    // The rest of the directive's line, held as it is read.
    std::vector<Tok> DirectiveLine(File& f, LineHold& hold)
    {
        std::vector<Tok> line;
        for (const Tok* t = f.Peek(); t && !t->bol; t = f.Peek()) {
            m_budget.Hold(*t, *t);
            ++hold.tokens;
            hold.bytes += t->t.text.size();
            line.push_back(f.Take());
        }
        return line;
    }

    void Directive()
    {
        File& f = m_files.back();
        const Tok hash = f.Take();
        LineHold hold(m_budget);
        std::vector<Tok> line = DirectiveLine(f, hold);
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
                    value = Evaluate(std::move(line), file, at) != 0;
                else {
                    MacroName(line, file, at, name);
                    value = (m_macros.count(line[0].t.text) > 0) == (name == "ifdef");
                }
            }
            f.blocks.push_back({parent && value, value, parent, false, at});
            return;
        }
        if (name == "elif" || name == "else" || name == "endif") {
            if (f.blocks.empty())
                Fail(file, at, "#" + name + " without #if");
            Block& b = f.blocks.back();
            if (name == "endif") {
                f.blocks.pop_back();
                return;
            }
            if (b.sawElse)
                Fail(file, at, "#" + name + " after #else");
            if (name == "else") {
                b.sawElse = true;
                b.active = b.parentActive && !b.taken;
                b.taken = true;
                return;
            }
            const bool value = b.parentActive && !b.taken && Evaluate(std::move(line), file, at) != 0;
            b.active = value;
            b.taken |= value;
            return;
        }
        if (!Active())
            return;
        if (name == "define")
            Define(line, file, at, hold);
        else if (name == "undef")
            Undefine(line, file, at);
        else if (name == "include")
            Include(line, hash);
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
        const auto it = m_macros.find(line[0].t.text);
        if (it != m_macros.end()) {
            ReleaseBody(*it->second);
            m_macros.erase(it);
        }
    }

    void ReleaseBody(const Macro& m) { m_budget.Release(m.body.size(), m.bytes); }

    static void MacroName(const std::vector<Tok>& line, uint16_t file, int at, const std::string& directive)
    {
        if (line.empty() || line[0].t.kind != SPEffectToken::Ident)
            Fail(file, at, "#" + directive + " takes a macro name");
    }

    void Define(std::vector<Tok>& line, uint16_t file, int at, LineHold& hold)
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
        // The body goes on being held, now by the macro.
        m.body.assign(std::make_move_iterator(line.begin() + static_cast<ptrdiff_t>(i)),
                      std::make_move_iterator(line.end()));
        m.bytes = Budget::Bytes(m.body);
        hold.tokens -= m.body.size();
        hold.bytes -= m.bytes;
        for (Tok& t : m.body)
            t.bol = false;
        FindParameters(m);
        std::shared_ptr<const Macro>& defined = m_macros[name];
        if (defined)
            ReleaseBody(*defined);
        defined = std::make_shared<const Macro>(std::move(m));
    }

    // Which parameter each body token names, found once here rather than at each call: a macro of
    // thousands of parameters would otherwise look through them all for each token of its body.
    static void FindParameters(Macro& m)
    {
        std::unordered_map<std::string, int> index;
        for (size_t k = 0; k < m.params.size(); ++k)
            index.try_emplace(m.params[k], static_cast<int>(k));  // the first of a name repeated
        m.param.assign(m.body.size(), -1);
        for (size_t k = 0; k < m.body.size(); ++k) {
            const auto it = m.body[k].t.kind == SPEffectToken::Ident ? index.find(m.body[k].t.text) : index.end();
            if (it != index.end())
                m.param[k] = it->second;
        }
    }

    // The file name of an #include line, "name" or <name>, written or made by a macro.
    std::string IncludeName(std::vector<Tok>& line, uint16_t file, int at)
    {
        if (line.empty() || (line[0].t.kind != SPEffectToken::String && !IsPunct(line[0], "<"))) {
            // A macro that expands to the name.
            const std::vector<Tok> written = std::move(line);
            line = ExpandLine(written);
        }
        if (!line.empty() && line[0].t.kind == SPEffectToken::String)
            return line[0].t.text;
        if (line.empty() || !IsPunct(line[0], "<"))
            Fail(file, at, "#include takes a file name");
        std::string name;
        size_t i = 1;
        for (; i < line.size() && !IsPunct(line[i], ">"); ++i)
            name += (line[i].t.spaceBefore && i > 1 ? " " : "") + line[i].t.text;
        if (i >= line.size())
            Fail(file, at, "#include <...> is not closed");
        return name;
    }

    // The game looks for an included file in each folder its name passes through.
    static size_t Folders(const std::string& name)
    {
        return static_cast<size_t>(std::count_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }));
    }

    void Include(std::vector<Tok>& line, const Tok& hash)
    {
        const uint16_t file = hash.t.file;
        const int at = hash.t.line;
        const std::string name = IncludeName(line, file, at);
        if (m_files.size() > static_cast<size_t>(kEffectIncludeDepth))
            Fail(file, at, "#include nests deeper than " + std::to_string(kEffectIncludeDepth) + " files");
        // Paid before the file is asked for: an empty file included again and again costs its
        // look-ups and reads.
        m_budget.Spend((1 + Folders(name)) * Budget::kIncludeSteps, hash);
        auto bytes = std::make_unique<std::string>();
        if (!m_include || !m_include(name, bytes.get()))
            Fail(file, at, "cannot include '" + name + "'");
        m_budget.Spend(bytes->size(), hash);  // a file included again and again is read again and again
        if (m_out.files.size() >= 0xFFFF)
            Fail(file, at, "too many included files");
        m_budget.Hold(0, bytes->size() + name.size(), hash);  // the file while it is read, its name to the end
        const auto index = static_cast<uint16_t>(m_out.files.size());
        m_out.files.push_back(name);
        const std::string& text = *bytes;
        PushFile(text.data(), text.size(), std::move(bytes), index);
    }

    static std::string Spell(const std::vector<Tok>& line)
    {
        std::string s;
        for (const Tok& t : line)
            s += (t.t.spaceBefore || s.empty() ? " " : "") + Spelling(t.t);
        return s;
    }

    // The line's tokens are moved, not copied, into what is expanded and evaluated.
    int64_t Evaluate(std::vector<Tok> line, uint16_t file, int at)
    {
        // "defined X" and "defined(X)" are read before any macro is expanded.
        std::vector<Tok> pre;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i].t.kind == SPEffectToken::Ident && line[i].t.text == "defined") {
                const bool paren = i + 1 < line.size() && IsPunct(line[i + 1], "(");
                const size_t n = i + (paren ? 2 : 1);
                if (n >= line.size() || line[n].t.kind != SPEffectToken::Ident || (paren && (n + 1 >= line.size() || !IsPunct(line[n + 1], ")"))))
                    Fail(file, at, "'defined' takes a macro name");
                Tok v = std::move(line[i]);
                v.t.kind = SPEffectToken::Number;
                v.t.number = m_macros.count(line[n].t.text) ? 1 : 0;
                v.t.text = v.t.number ? "1" : "0";
                pre.push_back(std::move(v));
                i = n + (paren ? 1 : 0);
                continue;
            }
            pre.push_back(std::move(line[i]));
        }
        // Evaluated as it is expanded: the line's expansion is never held whole.
        ListStream s(pre, m_budget);
        return EvaluateCondition([&](Tok* t) { return NextExpanded(s, t); }, file, at, m_budget);
    }

    // ------------------------------------------------------------ macro expansion

    // The next token of the stream: a step for each.
    bool Read(TokenStream& s, Tok* out)
    {
        if (!s.Next(out))
            return false;
        m_budget.Spend(1, *out);
        return true;
    }

    // The next token of the stream with macros expanded.
    bool NextExpanded(TokenStream& s, Tok* out)
    {
        while (Read(s, out)) {
            if (out->t.kind != SPEffectToken::Ident)
                return true;
            auto it = m_macros.find(out->t.text);
            if (it == m_macros.end() || m_hide.Contains(out->hide, it->second->id, *out))
                return true;
            const std::shared_ptr<const Macro> macro = it->second;
            Tok name = std::move(*out);
            if (!Expand(s, name, *macro)) {
                *out = std::move(name);
                return true;
            }
        }
        return false;
    }

    // A call's arguments as read, held until its expansion is made.
    struct Arguments {
        std::vector<std::vector<Tok>> lists;
        size_t held = 0;
        size_t bytes = 0;
    };

    // Replaces the macro's name (and its arguments) by its body in front of the stream; false
    // when a function-like macro's name is not followed by '('.
    bool Expand(TokenStream& s, const Tok& name, const Macro& m)
    {
        HideSet hide = name.hide;
        Arguments args;
        if (m.function) {
            Tok open;
            if (!Read(s, &open))
                return false;
            if (!IsPunct(open, "(")) {
                s.PutBack(std::move(open));
                return false;
            }
            Tok close;
            args = ReadArguments(s, name, m, &close);
            // The expansion may not expand this macro again, but the arguments' tokens keep theirs.
            hide = m_hide.Intersect(hide, close.hide, name);
        }
        // The name's set did not hold the macro, or it would not be expanded.
        hide = m_hide.With(hide, m.id, name);
        std::vector<Tok> result = Substitute(m, args.lists, name);
        m_budget.Release(args.held, args.bytes);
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

    Arguments ReadArguments(TokenStream& s, const Tok& name, const Macro& m, Tok* close)
    {
        Arguments args;
        args.lists.resize(1);
        int depth = 0;
        while (true) {
            Tok t;
            if (!Read(s, &t))
                Fail(name, "arguments of macro '" + name.t.text + "' are not closed");
            if (IsPunct(t, "(")) {
                ++depth;
            } else if (IsPunct(t, ")")) {
                if (depth-- == 0) {
                    *close = std::move(t);
                    break;
                }
            } else if (IsPunct(t, ",") && depth == 0 && !(m.variadic && args.lists.size() == m.params.size())) {
                args.lists.emplace_back();
                continue;
            }
            m_budget.Hold(t, name);
            ++args.held;
            args.bytes += t.t.text.size();
            args.lists.back().push_back(std::move(t));
        }
        if (args.lists.size() == 1 && args.lists[0].empty() && m.params.empty())
            args.lists.clear();
        if (m.variadic && args.lists.size() + 1 == m.params.size())
            args.lists.emplace_back();
        if (args.lists.size() != m.params.size())
            Fail(name, "macro '" + name.t.text + "' takes " + std::to_string(m.params.size()) + " arguments, given " +
                           std::to_string(args.lists.size()));
        return args;
    }

    // Each argument is expanded before it is substituted, one level deeper than the call: the
    // nesting is bounded, as an #if expression's is, so no text can run the reader out of stack.
    struct ArgumentNest {
        ArgumentNest(Preprocessor& pp, const Tok& at) : m_pp(pp)
        {
            if (m_pp.m_argumentDepth >= kEffectArgumentDepth)
                Fail(at, "arguments of macro '" + at.t.text + "' nest macro calls more than " +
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
        ListStream s(tokens, m_budget);
        std::vector<Tok> out;
        Tok t;
        while (NextExpanded(s, &t)) {
            m_budget.Hold(t, at);
            out.push_back(std::move(t));
        }
        return out;
    }

    // A macro's body with its arguments in place (see Substitute).
    struct Substitution {
        const Macro& m;
        const std::vector<std::vector<Tok>>& args;
        const Tok& at;
        std::vector<std::optional<std::vector<Tok>>> expanded;  // each argument expanded once
        std::vector<Tok> out;
        // An operand of '##' that is an empty argument (a placemarker) ends what is written:
        // whether it had a space before it.
        std::optional<bool> placemarker;
    };

    // A token written into the expansion: a step, and one for each of its bytes.
    void Grow(Substitution& sub, Tok t)
    {
        m_budget.Spend(1 + t.t.text.size(), sub.at);
        m_budget.Hold(t, sub.at);
        sub.out.push_back(std::move(t));
    }

    // Copies of tokens written, the first with the space given.
    void Write(Substitution& sub, std::span<const Tok> tokens, bool firstSpace)
    {
        for (size_t k = 0; k < tokens.size(); ++k) {
            Tok t = tokens[k];
            if (k == 0)
                t.t.spaceBefore = firstSpace;
            Grow(sub, std::move(t));
        }
    }

    // '##' starts at body[i].
    static bool IsPaste(const std::vector<Tok>& body, size_t i)
    {
        return i + 1 < body.size() && IsPunct(body[i], "#") && IsPunct(body[i + 1], "#") && !body[i + 1].t.spaceBefore;
    }

    // '# parameter' starts at body[i].
    static bool IsStringize(const Macro& m, size_t i)
    {
        return m.function && i + 1 < m.body.size() && IsPunct(m.body[i], "#") && m.param[i + 1] >= 0;
    }

    // The body tokens the operand at body[i] takes: two for '# parameter', else one.
    static size_t OperandLength(const Macro& m, size_t i) { return IsStringize(m, i) ? 2 : 1; }

    // The operand at body[i] as written: a parameter is its argument not expanded (empty for an
    // empty argument), '# parameter' the argument as a string (made into `made`), another token
    // itself. Written, its first token takes the space of body[i].
    std::span<const Tok> Operand(Substitution& sub, size_t i, Tok* made)
    {
        if (IsStringize(sub.m, i)) {
            *made = Stringize(sub.m.body[i], sub.args[static_cast<size_t>(sub.m.param[i + 1])], sub.at);
            return {made, 1};
        }
        const int p = sub.m.param[i];
        return p >= 0 ? std::span<const Tok>(sub.args[static_cast<size_t>(p)]) : std::span<const Tok>(&sub.m.body[i], 1);
    }

    // '#': the argument spelled as one string, one space where it had any between its tokens; the
    // quotes and backslashes of its strings and character constants are escaped, so the string
    // reads back as the argument was written (C's rule).
    Tok Stringize(const Tok& hash, const std::vector<Tok>& arg, const Tok& at)
    {
        Tok str = hash;
        str.t.kind = SPEffectToken::String;
        str.t.text.clear();
        for (size_t k = 0; k < arg.size(); ++k) {
            // A character the effect cannot hold (a quote left open, a backslash) is escaped too,
            // so the string is always one the reader can read back.
            const bool quoted = arg[k].t.kind == SPEffectToken::String || arg[k].t.kind == SPEffectToken::Other;
            const std::string spelled = Spelling(arg[k].t);
            m_budget.Spend(1 + spelled.size(), at);
            if (k > 0 && arg[k].t.spaceBefore)
                str.t.text += ' ';
            for (char c : spelled) {
                if (quoted && (c == '"' || c == '\\'))
                    str.t.text += '\\';
                str.t.text += c;
            }
        }
        return str;
    }

    // A parameter with no '##' beside it is its argument expanded.
    void WriteExpanded(Substitution& sub, const Tok& t, size_t param)
    {
        std::optional<std::vector<Tok>>& a = sub.expanded[param];
        if (!a)
            a = ExpandArgument(sub.args[param], sub.at);
        Write(sub, *a, t.t.spaceBefore);
    }

    // '##' at body[i]: the token before it and the first of the operand after it glued into one;
    // an empty operand on either side leaves the other as it stands, two leave nothing. Returns
    // where the body goes on.
    size_t Paste(Substitution& sub, size_t i)
    {
        const size_t j = i + 2;
        if (i == 0 || j >= sub.m.body.size())
            Fail(sub.at, "'##' at an end of macro '" + sub.at.t.text + "'");
        Tok made;
        const std::span<const Tok> right = Operand(sub, j, &made);
        if (sub.placemarker) {
            Write(sub, right, *sub.placemarker);
            sub.placemarker = right.empty() ? sub.placemarker : std::nullopt;
        } else if (!right.empty()) {
            Glue(sub, right[0]);
            for (const Tok& t : right.subspan(1))
                Grow(sub, t);
        }
        return j + OperandLength(sub.m, j);
    }

    // The last token written and `right` become one token and what follows it, as C pastes them.
    // An identifier takes in place what the right one starts with that an identifier may hold, and
    // the rest is read on its own: the lexer reads them so, and a chain of pastes costs what it
    // adds. A number takes in what a preprocessing number may hold and is read again whole; another
    // token (a punctuator) is read again whole with the right one. Both are counted so.
    void Glue(Substitution& sub, const Tok& right)
    {
        std::string text = Spelling(right.t);
        Tok& left = sub.out.back();
        const bool ident = left.t.kind == SPEffectToken::Ident;
        m_budget.Spend(text.size() + (ident ? 0 : left.t.text.size() + 2), sub.at);
        // The left token's text may change in place: its bytes are held again as it ends.
        m_budget.Release(0, left.t.text.size());
        std::optional<bool> space;  // the left token's, when it is read again
        if (ident) {
            size_t taken = 0;
            while (taken < text.size() && IsIdentChar(text[taken]))
                ++taken;
            left.t.text.append(text, 0, taken);
            left.hide.reset();  // a token the paste made, as one read again would be
            text.erase(0, taken);
        } else if (IsPpNumber(left)) {
            // A number takes in what C's preprocessing number holds ("2" and "G" make "2G", which
            // does not expand), and is read again whole.
            const size_t taken = PpNumberLength(left.t.text.back(), text);
            Renumber(left, left.t.text + text.substr(0, taken), sub.at.t.file);
            text.erase(0, taken);
        } else {
            space = left.t.spaceBefore;
            text.insert(0, Spelling(left.t));
            sub.out.pop_back();
            m_budget.Release(1, 0);
        }
        if (!space)  // the left token stays, as it now reads
            m_budget.Hold(0, sub.out.back().t.text.size(), sub.at);
        if (text.empty())
            return;
        std::vector<Tok> lexed = Lex(text.data(), text.size(), sub.at.t.file);
        // Glued into nothing (a comment): nothing is left to glue onto.
        if (lexed.empty() && space)
            sub.placemarker = *space;
        for (size_t k = 0; k < lexed.size(); ++k) {
            lexed[k].t.spaceBefore = k == 0 && space.value_or(false);
            Grow(sub, std::move(lexed[k]));
        }
    }

    // A preprocessing number a paste made: the number its text reads as, or a token the reader
    // refuses when it reads as none.
    static void Renumber(Tok& t, std::string text, uint16_t file)
    {
        const std::vector<Tok> lexed = Lex(text.data(), text.size(), file);
        const bool number = lexed.size() == 1 && lexed[0].t.kind == SPEffectToken::Number;
        t.t.kind = number ? SPEffectToken::Number : SPEffectToken::Other;
        t.t.number = number ? lexed[0].t.number : 0.0;
        t.t.text = std::move(text);
    }

    // The body of a call, each token a step however little it writes.
    std::vector<Tok> Substitute(const Macro& m, const std::vector<std::vector<Tok>>& args, const Tok& at)
    {
        Substitution sub{m, args, at, {}, {}, {}};
        sub.expanded.resize(args.size());
        const std::vector<Tok>& body = m.body;
        for (size_t i = 0; i < body.size();) {
            m_budget.Spend(1, at);
            if (IsPaste(body, i)) {
                i = Paste(sub, i);
                continue;
            }
            sub.placemarker.reset();
            const size_t next = i + OperandLength(m, i);
            const int p = m.param[i];
            if (p >= 0 && !IsPaste(body, next)) {
                WriteExpanded(sub, body[i], static_cast<size_t>(p));
            } else {
                // A token of the body, '# parameter', or the left operand of '##' as written.
                Tok made;
                const std::span<const Tok> operand = Operand(sub, i, &made);
                if (operand.empty())
                    sub.placemarker = body[i].t.spaceBefore;
                Write(sub, operand, body[i].t.spaceBefore);
            }
            i = next;
        }
        for (const std::optional<std::vector<Tok>>& e : sub.expanded)
            if (e)
                m_budget.Release(e->size(), Budget::Bytes(*e));
        return std::move(sub.out);
    }

    const EffectIncludeReader& m_include;
    SPEffectSource& m_out;
    Budget m_budget;
    HideSets m_hide{m_budget};
    std::vector<File> m_files;
    std::map<std::string, std::shared_ptr<const Macro>> m_macros;
    uint32_t m_nextId = 1;
    int m_argumentDepth = 0;  // arguments being expanded, one inside another
    int m_lastLine = 1;
};

bool FileStream::Next(Tok* out)
{
    return TakeFront(out) || m_pp.NextSource(out);
}

} // namespace
} // namespace EffectPreprocessing

std::string EffectLocation(const SPEffectSource& source, uint16_t file, int line)
{
    const std::string where = "line " + std::to_string(line);
    if (file == 0 || file >= source.files.size())
        return where;
    return source.files[file] + " " + where;
}

bool PreprocessEffect(const char* data, size_t size, const EffectIncludeReader& include, SPEffectSource* out,
                      std::string* error, SPEffectCost* cost)
{
    using namespace EffectPreprocessing;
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
        *cost = pp.Cost();
    return ok;
}
