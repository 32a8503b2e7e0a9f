// The arithmetic of the check's rules: numbers, parameter names, + - * /, parentheses and named
// functions, parsed once when the rules are read and evaluated for each access point.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class K4PgpcExpression {
public:
    // What an expression asks of the access point it is evaluated for. nullopt makes the whole
    // expression nullopt (a value that is missing or not a number): the rule does not apply then.
    class Context {
    public:
        virtual ~Context() = default;
        virtual std::optional<double> Parameter(const std::string& name) const = 0;
        // `names` holds the argument's parameter name where an argument is a bare name, else empty.
        virtual std::optional<double> Function(const std::string& name, const std::vector<double>& args,
                                               const std::vector<std::string>& names) const = 0;
    };

    K4PgpcExpression();
    ~K4PgpcExpression();
    K4PgpcExpression(K4PgpcExpression&&) noexcept;
    K4PgpcExpression& operator=(K4PgpcExpression&&) noexcept;

    // Parses `text`; false with `error` (the column and the fault) when it is not an expression.
    // `functions` are the names that may be called, with their number of arguments.
    struct Signature {
        const char* name;
        int arguments;
    };
    bool Parse(const std::string& text, const std::vector<Signature>& functions, std::string& error);

    std::optional<double> Evaluate(const Context& context) const;
    const std::string& Text() const { return m_text; }
    bool Empty() const { return m_root == nullptr; }
    // A plain number, which a line of a finding need not repeat as its value.
    bool IsNumber() const;
    // The parameter names it reads, also those passed to functions.
    std::vector<std::string> Names() const;

    struct Node;

private:
    std::string m_text;
    std::unique_ptr<Node> m_root;
};
