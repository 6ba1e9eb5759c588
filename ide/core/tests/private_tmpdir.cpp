// Every test process gets a private temporary folder (TMPDIR), so the files a
// new project writes into the temporary folder never meet another process's.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class PrivateTmpDir {
public:
    PrivateTmpDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "obrenta-tests-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            m_path = pattern;
            setenv("TMPDIR", m_path.c_str(), 1);
        }
    }
    ~PrivateTmpDir() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::string m_path;
};

const PrivateTmpDir privateTmpDir;

}  // namespace
