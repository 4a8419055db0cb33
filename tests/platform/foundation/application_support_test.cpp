/*
 * Runs applicationSupportFolder under combinations of XDG_DATA_HOME and HOME and checks the folder
 * or the error it gives. ScopedVariable changes the real process environment for one case and
 * restores it at the end of the loop body, so cases do not affect each other.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/foundation/application_support.h"
#include "platform/foundation/error.h"

namespace {

// Sets (or, for nullopt, unsets) an environment variable and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied before the change, since setenv may invalidate the pointer from getenv. If the
        // variable was unset, previous_ stays empty and the destructor unsets it again.
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        set(value);
    }
    ~ScopedVariable() { set(previous_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

    // Not copied, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(ApplicationSupportFolder, PrefersAnAbsoluteXdgDataHomeOverHome) {
    // An empty or relative XDG_DATA_HOME counts as unset and HOME takes over. HOME must be
    // absolute as well, so "home/ada" alone gives an error.
    const struct {
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::optional<std::string> folder; // absent: no folder can be determined
    } cases[] = {
        {"/data", "/home/ada", "/data"},
        {"/data/", std::nullopt, "/data/"},
        {std::nullopt, "/home/ada", "/home/ada/.local/share"},
        {"", "/home/ada", "/home/ada/.local/share"},
        {"relative/data", "/home/ada", "/home/ada/.local/share"},
        {std::nullopt, std::nullopt, std::nullopt},
        {"relative/data", "", std::nullopt},
        {std::nullopt, "home/ada", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("XDG_DATA_HOME=" + c.dataHome.value_or("(unset)") + " HOME=" + c.home.value_or("(unset)"));
        const ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
        const ScopedVariable home("HOME", c.home);
        if (c.folder) {
            EXPECT_EQ(platform::applicationSupportFolder(), std::filesystem::path(*c.folder));
        } else {
            try {
                (void)platform::applicationSupportFolder();
                ADD_FAILURE() << "expected an error";
            } catch (const platform::Error& error) {
                EXPECT_NE(error.description().find("Application Support"), std::string::npos);
            }
        }
    }
}

} // namespace
