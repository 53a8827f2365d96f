#pragma once

namespace qm::ui {

// A piece of the platform that tests replace (message boxes, file dialogs): calls go
// through `Interface`; the real implementation serves unless another is installed.
template <typename Interface> class Seam final
{
public:
    // The installed implementation, or `real`.
    static Interface& use(Interface& real) { return installed() ? *installed() : real; }

    // Installs `replacement` for the lifetime of this object; the one installed before
    // (or the real one) serves again afterwards.
    class Scope final
    {
    public:
        explicit Scope(Interface* replacement) : m_previous(installed()) { installed() = replacement; }
        ~Scope() { installed() = m_previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Interface* m_previous;
    };

private:
    static Interface*& installed()
    {
        static Interface* replacement = nullptr;
        return replacement;
    }
};

} // namespace qm::ui
