// TovUp run for real: a test installation (a script that reports which version started), a
// package made here, served by a local server; the updater must replace the folder only with a
// verified, well-formed package and start the program again in every case.
#include "CPackageUnpacker.h"
#include "CUpdater.h"
#include "LocalServer.h"
#include "QtPrint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <atomic>
#include <functional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One member of a package: a file ('f'), folder ('d'), symbolic link ('l') or hard link ('h').
struct Member {
    Member(std::string name, char type, std::string content, int mode, std::string link = {})
        : name(std::move(name))
        , type(type)
        , content(std::move(content))
        , mode(mode)
        , link(std::move(link))
    {
    }
    std::string name;
    char type;
    std::string content;
    int mode;
    std::string link;
};

QByteArray MakePackage(const QString& path, const std::vector<Member>& members)
{
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_filename(a, QFile::encodeName(path).constData());
    for (const Member& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_perm(e, m.mode);
        if (m.type == 'd') {
            archive_entry_set_filetype(e, AE_IFDIR);
        } else if (m.type == 'l') {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, m.link.c_str());
        } else if (m.type == 'h') {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, m.link.c_str());
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, la_int64_t(m.content.size()));
        }
        archive_write_header(a, e);
        if (m.type == 'f')
            archive_write_data(a, m.content.data(), m.content.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Every file and folder below `folder` with its permissions and contents.
std::map<QString, QByteArray> Snapshot(const QString& folder)
{
    std::map<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray value = QByteArray::number(int(info.permissions()), 16) + (info.isSymLink() ? " link " : " ");
        QFile file(path);
        if (info.isFile() && file.open(QIODevice::ReadOnly))
            value += file.readAll();
        entries[QDir(folder).relativeFilePath(path)] = value;
    }
    return entries;
}

bool WriteFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.setPermissions(permissions);
}

constexpr QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// True when the process no longer runs: gone, or ended and not yet collected.
bool ProcessEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

class UpdaterRun : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid() && events.isValid() && scratch.isValid());
        folder = root.path() + QStringLiteral("/app");
        program = folder + QStringLiteral("/norvale");
        fifo = events.path() + QStringLiteral("/started");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Read and write: the program's write never blocks and the test never sees an end of file.
        fifoFd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fifoFd, 0);

        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/lib")));
        ASSERT_TRUE(WriteFile(program, Script("v1"), kExecutable));
        ASSERT_TRUE(WriteFile(folder + QStringLiteral("/data.txt"), "old data", QFile::ReadOwner | QFile::WriteOwner));
        ASSERT_TRUE(WriteFile(folder + QStringLiteral("/lib/old.txt"), "old", QFile::ReadOwner | QFile::WriteOwner));

        server.Get("/updates/update.json", [this](const httplib::Request&, httplib::Response& res) {
            parentEndedFirst = parentPid > 0 && ProcessEnded(parentPid);
            if (description.empty())
                res.status = 404;
            else
                res.set_content(description, "application/json");
        });
        server.Get("/updates/pkg.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(package.toStdString(), "application/gzip");
        });
        ASSERT_GT(server.start(), 0);
        base = QString::fromStdString(server.base()) + QStringLiteral("/updates/");
    }

    void TearDown() override
    {
        if (fifoFd >= 0)
            ::close(fifoFd);
    }

    QByteArray Script(const char* version) const
    {
        return QByteArray("#!/bin/sh\necho ") + version + " > '" + QFile::encodeName(fifo) + "'\n";
    }

    // Serves this package under update.json's description; `sha` replaces its real digest.
    void Offer(const std::vector<Member>& members, const QString& packageAddress = QStringLiteral("pkg.tar.gz"),
               QString sha = {})
    {
        package = MakePackage(scratch.path() + QStringLiteral("/pkg.tar.gz"), members);
        if (sha.isEmpty())
            sha = Hex(package);
        description =
            QStringLiteral(R"({"version":"367","package":"%1","sha256":"%2"})").arg(packageAddress, sha).toStdString();
    }

    std::vector<Member> NewVersion() const
    {
        return {{"./", 'd', "", 0755},
                {"./norvale", 'f', Script("v2").toStdString(), 0755},
                {"./data.txt", 'f', "new data", 0644},
                {"./lib/", 'd', "", 0755},
                {"./lib/new.txt", 'f', "new", 0644}};
    }

    // Runs TovUp while a stand-in for the program is still running, then ends the stand-in
    // (unless it is to outlive the updater's patience, `waitMs`).
    int RunUpdater(QStringList arguments = {}, int waitMs = -1)
    {
        QProcess parent;
        parent.start(QStringLiteral("cat"), {});
        EXPECT_TRUE(parent.waitForStarted());
        parentPid = parent.processId();
        if (arguments.isEmpty())
            arguments = {QStringLiteral("/appfile=\"%1\"").arg(program), QStringLiteral("/oversea=\"0\""),
                         QStringLiteral("/ppid=\"%1\"").arg(parentPid), QStringLiteral("/urlbasemain=\"%1\"").arg(base),
                         QStringLiteral("/verinfo=\"form\"")};
        QProcess updater;
        if (waitMs >= 0) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TOVUP_PARENT_WAIT_MS"), QString::number(waitMs));
            updater.setProcessEnvironment(environment);
        }
        updater.start(QStringLiteral(TOVUP_PROGRAM), arguments);
        EXPECT_TRUE(updater.waitForStarted());
        if (waitMs < 0)
            parent.closeWriteChannel();
        EXPECT_TRUE(updater.waitForFinished(120000));
        parent.closeWriteChannel();
        EXPECT_TRUE(parent.waitForFinished());
        log = QString::fromUtf8(updater.readAllStandardError());
        return updater.exitStatus() == QProcess::NormalExit ? updater.exitCode() : -1;
    }

    // The version that reported its start, or empty text when none did within the guard.
    QString StartedVersion()
    {
        pollfd watch{fifoFd, POLLIN, 0};
        if (::poll(&watch, 1, 30000) != 1)
            return {};
        char line[64] = {};
        const ssize_t n = ::read(fifoFd, line, sizeof line - 1);
        return n > 0 ? QString::fromLatin1(line, n).trimmed() : QString();
    }

    QStringList BesideTheFolder() const
    {
        return QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root, events, scratch;
    QString folder, program, fifo, base, log;
    int fifoFd = -1;
    LocalServer server;
    std::string description;
    QByteArray package;
    std::atomic<qint64> parentPid{0};
    std::atomic<bool> parentEndedFirst{false};
};

TEST_F(UpdaterRun, VerifiedPackageReplacesTheFolderAndStartsTheNewVersion)
{
    Offer(NewVersion());
    ASSERT_EQ(RunUpdater(), tovup::CUpdater::Updated) << log.toStdString();
    EXPECT_TRUE(parentEndedFirst) << "the description was fetched while the program still ran";
    const auto after = Snapshot(folder);
    EXPECT_EQ(after.count(QStringLiteral("lib/old.txt")), 0u);
    EXPECT_TRUE(after.at(QStringLiteral("norvale")).endsWith(Script("v2")));
    EXPECT_TRUE(after.at(QStringLiteral("data.txt")).endsWith("new data"));
    EXPECT_TRUE(after.at(QStringLiteral("lib/new.txt")).endsWith("new"));
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    EXPECT_EQ(BesideTheFolder(), QStringList{QStringLiteral("app")});
    EXPECT_EQ(StartedVersion(), QStringLiteral("v2"));
}

TEST_F(UpdaterRun, RefusedUpdateLeavesTheFolderAsItWasAndStartsTheOldVersion)
{
    struct Case {
        const char* what;
        std::function<void(UpdaterRun&)> offer;
    };
    const std::vector<Case> cases = {
        {"wrong SHA-256",
         [](UpdaterRun& t) {
             // An absolute package address, but the digest of other bytes.
             t.Offer(t.NewVersion(), t.base + QStringLiteral("pkg.tar.gz"), Hex("something else"));
         }},
        {"member climbing out",
         [](UpdaterRun& t) {
             auto members = t.NewVersion();
             members.push_back({"../../evil", 'f', "evil", 0644});
             t.Offer(members);
         }},
        {"symbolic link out of the folder",
         [](UpdaterRun& t) {
             auto members = t.NewVersion();
             members.push_back({"./lib/passwd", 'l', "", 0777, "/etc/passwd"});
             t.Offer(members);
         }},
        {"hard link",
         [](UpdaterRun& t) {
             auto members = t.NewVersion();
             members.push_back({"./lib/passwd", 'h', "", 0644, "/etc/passwd"});
             t.Offer(members);
         }},
        {"no program file",
         [](UpdaterRun& t) {
             t.Offer({{"./data.txt", 'f', "new data", 0644}});
         }},
        {"program file not executable",
         [](UpdaterRun& t) {
             t.Offer({{"./norvale", 'f', t.Script("v2").toStdString(), 0644}});
         }},
        {"not a package",
         [](UpdaterRun& t) {
             t.Offer({});
             t.package = "not gzip at all";
             t.description = QStringLiteral(R"({"version":"367","package":"pkg.tar.gz","sha256":"%1"})")
                                 .arg(Hex(t.package))
                                 .toStdString();
         }},
        {"package address not http",
         [](UpdaterRun& t) { t.Offer(t.NewVersion(), QStringLiteral("file:///etc/passwd")); }},
        {"no description", [](UpdaterRun& t) { t.description.clear(); }},
        {"description not JSON", [](UpdaterRun& t) { t.description = "<html>"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = Snapshot(folder);
        c.offer(*this);
        EXPECT_EQ(RunUpdater(), tovup::CUpdater::UpdateFailed) << log.toStdString();
        EXPECT_EQ(Snapshot(folder), before);
        EXPECT_EQ(BesideTheFolder(), QStringList{QStringLiteral("app")});
        EXPECT_EQ(StartedVersion(), QStringLiteral("v1"));
    }
}

TEST_F(UpdaterRun, ProgramThatDoesNotEndIsLeftAlone)
{
    Offer(NewVersion());
    const auto before = Snapshot(folder);
    EXPECT_EQ(RunUpdater({}, 200), tovup::CUpdater::ProgramStillRunning) << log.toStdString();
    EXPECT_TRUE(server.seen().empty());
    EXPECT_EQ(Snapshot(folder), before);
    EXPECT_EQ(BesideTheFolder(), QStringList{QStringLiteral("app")});
}

TEST_F(UpdaterRun, MissingProgramOrAddressEndsWithoutDoingAnything)
{
    Offer(NewVersion());
    const auto before = Snapshot(folder);
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("/urlbasemain=\"%1\"").arg(base)},
          QStringList{QStringLiteral("/appfile=\"%1\"").arg(program), QStringLiteral("/ppid=\"1\"")}}) {
        EXPECT_EQ(RunUpdater(arguments), tovup::CUpdater::BadArguments);
        EXPECT_TRUE(log.contains(QStringLiteral("usage"))) << log.toStdString();
    }
    EXPECT_TRUE(server.seen().empty());
    EXPECT_EQ(Snapshot(folder), before);
}

TEST(PackageMemberNames, StayInsideThePackage)
{
    struct Case {
        const char* name;
        bool accepted;
        const char* cleaned;
    };
    for (const Case& c : {Case{"norvale", true, "norvale"}, Case{"./lib//a.so", true, "lib/a.so"}, Case{"./", true, ""},
                          Case{"a/./b/", true, "a/b"}, Case{"/etc/passwd", false, ""}, Case{"../evil", false, ""},
                          Case{"a/../../evil", false, ""}, Case{"a/..", false, ""}, Case{"", false, ""},
                          Case{"..a/b..", true, "..a/b.."}}) {
        QByteArray cleaned;
        EXPECT_EQ(tovup::CPackageUnpacker::CleanMemberName(c.name, cleaned), c.accepted) << c.name;
        EXPECT_EQ(cleaned, QByteArray(c.cleaned)) << c.name;
    }
}

TEST(UpdateDescription, NeedsAVersionAWebPackageAndADigest)
{
    const QString base = QStringLiteral("https://app.example/norvale/");
    const QString sha(64, u'a');
    struct Case {
        QString json;
        const char* package;  // resolved address; null = refused
    };
    const std::vector<Case> cases = {
        {QStringLiteral(R"({"version":"367","package":"pkg-367.tar.gz","sha256":"%1"})").arg(sha),
         "https://app.example/norvale/pkg-367.tar.gz"},
        {QStringLiteral(R"({"version":"367","package":"http://cdn.example/p.tar.gz","sha256":"%1"})")
             .arg(sha.toUpper()),
         "http://cdn.example/p.tar.gz"},
        {QStringLiteral(R"({"version":"367","package":"ftp://cdn.example/p.tar.gz","sha256":"%1"})").arg(sha), nullptr},
        {QStringLiteral(R"({"version":"367","package":"p.tar.gz","sha256":"%1"})").arg(QString(63, u'a')), nullptr},
        {QStringLiteral(R"({"version":"367","package":"p.tar.gz","sha256":"%1"})").arg(QString(64, u'g')), nullptr},
        {QStringLiteral(R"({"package":"p.tar.gz","sha256":"%1"})").arg(sha), nullptr},
        {QStringLiteral(R"(["367"])"), nullptr},
    };
    for (const Case& c : cases) {
        tovup::UpdateDescription description;
        QString error;
        const bool ok = tovup::CUpdater::ParseDescription(c.json.toUtf8(), base, description, error);
        EXPECT_EQ(ok, c.package != nullptr) << c.json.toStdString() << " " << error.toStdString();
        if (ok && c.package) {
            EXPECT_EQ(description.packageUrl, QString::fromUtf8(c.package));
        }
    }
}

}  // namespace
