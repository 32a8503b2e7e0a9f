// K4PgpcExpression: a recursive-descent parser into a small tree, evaluated in double precision.
// Division by zero and calls the context cannot answer give no value rather than a wrong one.
#include "host/k4pgpc/K4pgpcExpression.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

// Parses a formula once into a tree of nodes and evaluates that tree as often as needed against a
// context that supplies parameters and functions. Parser has one method per level of precedence:
// Sum calls Product, Product calls Factor, and Factor goes back to Sum for parentheses and
// arguments. Function names and argument counts are checked while parsing, whereas parameter names
// are resolved only in Eval. A missing value travels up the tree as an empty optional, and the
// first parse error is kept with its position.
struct K4PgpcExpression::Node {
    enum class Kind { Number, Name, Call, Negate, Add, Subtract, Multiply, Divide } kind = Kind::Number;
    double number = 0;
    std::string name;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

using Node = K4PgpcExpression::Node;
using NodePtr = std::unique_ptr<Node>;
// Deep enough for any rule a person writes; the limit keeps a broken file from exhausting the stack.
constexpr int kMaxDepth = 64;

// Serves for one text: the position and the error are never reset. Text and function list are held
// by reference and must outlive the parser.
class Parser {
public:
    Parser(const std::string& text, const std::vector<K4PgpcExpression::Signature>& functions)
        : m_text(text), m_functions(functions) {}

    // Reads one expression and insists that nothing follows it. "2 3" stops after the 2 and gives
    // "column 3: unexpected '3'"; columns count from 1. `error` is written only on failure.
    NodePtr Whole(std::string& error) {
        NodePtr root = Sum(0);
        Skip();
        if (root && m_pos != m_text.size())
            Fail("unexpected '" + std::string(1, m_text[m_pos]) + "'");
        if (!m_error.empty()) {
            error = "column " + std::to_string(m_errorPos + 1) + ": " + m_error;
            return nullptr;
        }
        return root;
    }

private:
    void Skip() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    // Keeps the first error and ignores later ones, since the callers that unwind may fail again
    // at a less useful position. Returning null lets a caller report and leave in one statement.
    NodePtr Fail(const std::string& what) {
        if (m_error.empty()) {
            m_error = what;
            m_errorPos = m_pos;
        }
        return nullptr;
    }
    static NodePtr Make(Node::Kind kind, NodePtr a, NodePtr b = nullptr) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->children.push_back(std::move(a));
        if (b)
            n->children.push_back(std::move(b));
        return n;
    }

    // The loop makes operators of equal rank group to the left: 10-4-3 becomes (10-4)-3 = 3, where
    // recursion on the right side would give 9.
    NodePtr Sum(int depth) {
        NodePtr left = Product(depth);
        for (Skip(); left && m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-');
             Skip()) {
            const Node::Kind kind = m_text[m_pos++] == '+' ? Node::Kind::Add : Node::Kind::Subtract;
            NodePtr right = Product(depth);
            if (!right)
                return nullptr;
            left = Make(kind, std::move(left), std::move(right));
        }
        return left;
    }
    // Sits one level below Sum, so * and / bind tighter: in 2+3*4 the right operand of + is the
    // whole product, which gives 14.
    NodePtr Product(int depth) {
        NodePtr left = Factor(depth);
        for (Skip(); left && m_pos < m_text.size() && (m_text[m_pos] == '*' || m_text[m_pos] == '/');
             Skip()) {
            const Node::Kind kind = m_text[m_pos++] == '*' ? Node::Kind::Multiply : Node::Kind::Divide;
            NodePtr right = Factor(depth);
            if (!right)
                return nullptr;
            left = Make(kind, std::move(left), std::move(right));
        }
        return left;
    }
    NodePtr Factor(int depth) {
        // Depth grows with each minus sign, parenthesis and argument list, the ways in which the
        // parser calls itself again. 64 nested parentheses around a number pass and the 65th
        // fails.
        if (depth > kMaxDepth)
            return Fail("nested too deeply");
        Skip();
        if (m_pos >= m_text.size())
            return Fail("an operand is missing at the end");
        const char c = m_text[m_pos];
        if (c == '-') {
            ++m_pos;
            // The minus takes just the next factor, so -2*3 is (-2)*3. It also allows a sign after
            // an operator: 2--3 gives 5.
            NodePtr operand = Factor(depth + 1);
            return operand ? Make(Node::Kind::Negate, std::move(operand)) : nullptr;
        }
        if (c == '(') {
            ++m_pos;
            NodePtr inner = Sum(depth + 1);
            Skip();
            if (!inner)
                return nullptr;
            if (m_pos >= m_text.size() || m_text[m_pos] != ')')
                return Fail("')' is missing");
            ++m_pos;
            return inner;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            char* end = nullptr;
            auto n = std::make_unique<Node>();
            // strtod finds the end of the number itself, so forms such as 1.5e3 are read as one
            // number. The position then moves to the first character it did not use.
            n->number = std::strtod(m_text.c_str() + m_pos, &end);
            m_pos = static_cast<std::size_t>(end - m_text.c_str());
            return n;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
                ++m_pos;
            auto n = std::make_unique<Node>();
            n->name = m_text.substr(start, m_pos - start);
            Skip();
            // Only an opening parenthesis, with or without spaces before it, makes the name a
            // function. A parameter name is accepted unchecked, because the parser has no list of
            // parameters.
            if (m_pos >= m_text.size() || m_text[m_pos] != '(') {
                n->kind = Node::Kind::Name;
                return n;
            }
            return Call(std::move(n), start, depth);
        }
        return Fail("unexpected '" + std::string(1, c) + "'");
    }
    NodePtr Call(NodePtr n, std::size_t start, int depth) {
        n->kind = Node::Kind::Call;
        const K4PgpcExpression::Signature* signature = nullptr;
        for (const auto& f : m_functions)
            if (n->name == f.name)
                signature = &f;
        if (signature == nullptr) {
            // Goes back to the start of the name so that the column points at it: "2 + foo(1)"
            // with no such function reports column 5.
            m_pos = start;
            return Fail("unknown function '" + n->name + "'");
        }
        ++m_pos; // '('
        Skip();
        if (m_pos < m_text.size() && m_text[m_pos] == ')') {
            ++m_pos;
        } else {
            for (;;) {
                // Sum stops at a comma or a closing parenthesis because neither is an operator.
                // After a comma another argument must follow, so "f(1,)" fails in Factor.
                NodePtr arg = Sum(depth + 1);
                if (!arg)
                    return nullptr;
                n->children.push_back(std::move(arg));
                Skip();
                if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_text.size() && m_text[m_pos] == ')') {
                    ++m_pos;
                    break;
                }
                return Fail("',' or ')' is missing");
            }
        }
        // A count of 0 or more must be met exactly; a negative one marks a function that takes any
        // number of arguments from one upwards.
        if (signature->arguments >= 0 && static_cast<int>(n->children.size()) != signature->arguments) {
            m_pos = start;
            return Fail(n->name + "() takes " + std::to_string(signature->arguments) + " argument" +
                        (signature->arguments == 1 ? "" : "s"));
        }
        if (signature->arguments < 0 && n->children.empty()) {
            m_pos = start;
            return Fail(n->name + "() takes at least one argument");
        }
        return n;
    }

    const std::string& m_text;
    const std::vector<K4PgpcExpression::Signature>& m_functions;
    std::size_t m_pos = 0;
    std::string m_error;
    std::size_t m_errorPos = 0;
};

// Walks the tree from the leaves up. An empty result means that there is no value, which makes any
// arithmetic above it empty too.
std::optional<double> Eval(const Node& n, const K4PgpcExpression::Context& context) {
    switch (n.kind) {
    case Node::Kind::Number:
        return n.number;
    case Node::Kind::Name:
        return context.Parameter(n.name);
    case Node::Kind::Call: {
        std::vector<double> args;
        std::vector<std::string> names;
        for (const auto& child : n.children) {
            // `names` runs parallel to `args`: a bare parameter puts its name there and anything
            // else an empty text. For f(ttr, 2*3) the names are "ttr" and "".
            names.push_back(child->kind == Node::Kind::Name ? child->name : std::string());
            // A bare name may stand for the parameter itself (multiplier(ttr)) even when its
            // stored text is no number; the function decides with the name.
            const std::optional<double> v = Eval(*child, context);
            // An argument without a value ends the call, unless it is a bare name: that one is
            // passed as NaN beside its name. The function has to expect NaN in such a place.
            if (!v && names.back().empty())
                return std::nullopt;
            args.push_back(v.value_or(std::nan("")));
        }
        return context.Function(n.name, args, names);
    }
    case Node::Kind::Negate: {
        const auto v = Eval(*n.children[0], context);
        return v ? std::optional<double>(-*v) : std::nullopt;
    }
    default:
        break;
    }
    // Only the four binary operators get this far, and the parser gives each of them exactly two
    // children.
    const auto a = Eval(*n.children[0], context);
    const auto b = Eval(*n.children[1], context);
    if (!a || !b)
        return std::nullopt;
    switch (n.kind) {
    case Node::Kind::Add:
        return *a + *b;
    case Node::Kind::Subtract:
        return *a - *b;
    case Node::Kind::Multiply:
        return *a * *b;
    default:
        return *b == 0 ? std::nullopt : std::optional<double>(*a / *b);
    }
}

// Lists parameters from left to right and keeps repeats: a + f(b, a) gives a, b, a. Function names
// are left out, but their arguments are visited.
void CollectNames(const Node& n, std::vector<std::string>& out) {
    if (n.kind == Node::Kind::Name)
        out.push_back(n.name);
    for (const auto& child : n.children)
        CollectNames(*child, out);
}

} // namespace

// The special members are defined here because destroying the tree needs the complete Node type.
K4PgpcExpression::K4PgpcExpression() = default;
K4PgpcExpression::~K4PgpcExpression() = default;
K4PgpcExpression::K4PgpcExpression(K4PgpcExpression&&) noexcept = default;
K4PgpcExpression& K4PgpcExpression::operator=(K4PgpcExpression&&) noexcept = default;

bool K4PgpcExpression::Parse(const std::string& text, const std::vector<Signature>& functions,
                             std::string& error) {
    m_text = text;
    Parser parser(m_text, functions);
    // Replaces the old tree even on failure, so after a failed Parse the expression is empty and
    // Evaluate gives no value.
    m_root = parser.Whole(error);
    return m_root != nullptr;
}

std::optional<double> K4PgpcExpression::Evaluate(const Context& context) const {
    if (!m_root)
        return std::nullopt;
    const std::optional<double> v = Eval(*m_root, context);
    // A NaN that a function handed on, for example from an argument without a number, also counts
    // as no value. Callers would otherwise compare with NaN, which is false for every < and >.
    if (v && std::isnan(*v))
        return std::nullopt;
    return v;
}

bool K4PgpcExpression::IsNumber() const {
    // True for a plain number such as 5 or (5), since parentheses leave no node. -5 is a Negate
    // node and gives false, as does 2+3.
    return m_root && m_root->kind == Node::Kind::Number;
}

std::vector<std::string> K4PgpcExpression::Names() const {
    std::vector<std::string> out;
    if (m_root)
        CollectNames(*m_root, out);
    return out;
}
