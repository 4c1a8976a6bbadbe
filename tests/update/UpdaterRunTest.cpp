// TovUp run for real: a test installation (a script that reports which version started and
// completes its start-up on the start-up pipe), a package and a release description signed here
// with a key made for the test, served by a local https server; the updater must replace the
// folder only with a signed, newer, verified, well-formed package that starts, and start the
// installed program again in every other case, recording what happened.
#include "CPackageUnpacker.h"
#include "CUpdater.h"
#include "LocalServer.h"
#include "QtPrint.h"
#include "StartupHandshake.h"
#include "UpdateOutcome.h"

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
#include <memory>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// An Ed25519 key pair made for the test.
class SigningKey {
public:
    SigningKey()
    {
        EVP_PKEY* made = nullptr;
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        if (context && EVP_PKEY_keygen_init(context.get()) == 1 && EVP_PKEY_keygen(context.get(), &made) == 1)
            key_.reset(made);
    }
    bool ok() const { return key_ != nullptr; }

    // The public key as the build takes it: base64 of its 32 raw bytes.
    QByteArray PublicKey() const
    {
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_.get(), raw, &size);
        return QByteArray(reinterpret_cast<const char*>(raw), qsizetype(size)).toBase64();
    }
    // The signature as update.json.sig holds it: base64, wrapped like the openssl command does.
    QByteArray Sign(const QByteArray& document) const
    {
        unsigned char signature[64];
        size_t size = sizeof signature;
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(document.constData()),
                       size_t(document.size()));
        const QByteArray text = QByteArray(reinterpret_cast<const char*>(signature), qsizetype(size)).toBase64();
        return text.left(64) + '\n' + text.mid(64) + '\n';
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
};

using Failure = online::UpdateOutcome::Failure;

class UpdaterRun : public ::testing::Test {
public:
    static void SetUpTestSuite() { cert = new TestCertificate; }
    static void TearDownTestSuite()
    {
        delete cert;
        cert = nullptr;
    }

    void SetUp() override
    {
        // The certificate is made once per suite in SetUpTestSuite, so a failure there stops every
        // test at this first check rather than at a later call.
        ASSERT_TRUE(cert->ok && key.ok() && otherKey.ok());
        ASSERT_TRUE(root.isValid() && events.isValid() && scratch.isValid());
        folder = root.path() + QStringLiteral("/app");
        program = folder + QStringLiteral("/norvale");
        fifo = events.path() + QStringLiteral("/started");
        runtime = events.path() + QStringLiteral("/run");
        // The outcome file is removed up front so that each test reads only what its own updater
        // run recorded.
        outcomePath = online::UpdateOutcomePath();
        ASSERT_TRUE(QDir().mkpath(runtime) && QDir().mkpath(QFileInfo(outcomePath).path()));
        QFile::remove(outcomePath);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Read and write: the program's write never blocks and the test never sees an end of file.
        fifoFd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fifoFd, 0);

        // The installed copy starts as version v1 plus two data files, one of them in lib/, so a
        // replaced folder can be told apart from a merged one.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/lib")));
        ASSERT_TRUE(WriteFile(program, Script("v1"), kExecutable));
        ASSERT_TRUE(WriteFile(folder + QStringLiteral("/data.txt"), "old data", QFile::ReadOwner | QFile::WriteOwner));
        ASSERT_TRUE(WriteFile(folder + QStringLiteral("/lib/old.txt"), "old", QFile::ReadOwner | QFile::WriteOwner));
        trustedKeys = key.PublicKey();

        server.Get("/updates/update.json", [this](const httplib::Request&, httplib::Response& res) {
            parentEndedFirst = parentPid > 0 && ProcessEnded(parentPid);
            Serve(description, res);
        });
        server.Get("/updates/update.json.sig",
                   [this](const httplib::Request&, httplib::Response& res) { Serve(signature, res); });
        server.Get("/updates/pkg.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(package.toStdString(), "application/gzip");
        });
        // Announces the whole package, sends a little of it and then nothing more.
        server.Get("/updates/stalled.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
            // The announced length is the full package size. The first call sends 100 bytes; later
            // calls wait on stall, which TearDown opens, and then return false, so the response
            // ends short of the length it announced.
            res.set_content_provider(size_t(package.size()), "application/gzip",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0)
                                             return sink.write(package.constData(), 100);
                                         stall.wait();
                                         return false;
                                     });
        });
        // The server must be listening before base is read, since base carries the address it was
        // given.
        ASSERT_GT(server.start(), 0);
        base = QString::fromStdString(server.base()) + QStringLiteral("/updates/");
    }

    void TearDown() override
    {
        // Opening the gate lets a stalled download handler return before the fixture's members are
        // destroyed.
        stall.open();
        if (fifoFd >= 0)
            ::close(fifoFd);
    }

    // A null body means the file is missing (404). An empty but non-null QByteArray would still be
    // served as an empty 200 response, so the cases that drop a file assign QByteArray().
    static void Serve(const QByteArray& body, httplib::Response& res)
    {
        if (body.isNull())
            res.status = 404;
        else
            res.set_content(body.toStdString(), "application/octet-stream");
    }

    // The stand-in program: reports its version, then completes its start-up on the start-up
    // pipe as the real program does (when an updater reads it).
    QByteArray Script(const char* version) const
    {
        // The echo line lets the test see which copy ran. The `3<>` opens the start-up pipe for
        // reading and writing, so writing "exit:" never waits for a reader. When the pipe is
        // absent the script only reports its version.
        return QByteArray("#!/bin/sh\necho ") + version + " > '" + QFile::encodeName(fifo) +
            "'\np=\"$XDG_RUNTIME_DIR/NorvaleConv\"\nif [ -p \"$p\" ]; then exec 3<>\"$p\"; echo exit: >&3; fi\n";
    }

    // Serves this package under a description signed with `signer`; `sha` replaces its digest.
    void Offer(const std::vector<Member>& members, const QString& packageAddress = QStringLiteral("pkg.tar.gz"),
               QString sha = {}, const QString& version = QStringLiteral("367"), const SigningKey* signer = nullptr)
    {
        package = MakePackage(scratch.path() + QStringLiteral("/pkg.tar.gz"), members);
        // With no digest given, the description carries the true SHA-256 of the bytes the server
        // will send; tests that pass their own digest make it disagree on purpose.
        if (sha.isEmpty())
            sha = Hex(package);
        SignDescription(QStringLiteral(R"({"version":"%1","package":"%2","sha256":"%3"})")
                            .arg(version, packageAddress, sha)
                            .toUtf8(),
                        signer);
    }
    void SignDescription(const QByteArray& text, const SigningKey* signer = nullptr)
    {
        // The signature is always made over exactly these bytes, so any later edit to description
        // breaks the match.
        description = text;
        signature = (signer ? signer : &key)->Sign(text);
    }

    std::vector<Member> NewVersion(const QByteArray& program = {}) const
    {
        // Members carry a "./" prefix as tar files often do. data.txt and lib/new.txt differ from
        // the installed files, and there is no lib/old.txt, so a successful update must drop the
        // old file.
        return {{"./", 'd', "", 0755},
                {"./norvale", 'f', (program.isEmpty() ? Script("v2") : program).toStdString(), 0755},
                {"./data.txt", 'f', "new data", 0644},
                {"./lib/", 'd', "", 0755},
                {"./lib/new.txt", 'f', "new", 0644}};
    }

    QStringList Arguments() const
    {
        return {QStringLiteral("/appfile=\"%1\"").arg(program),
                QStringLiteral("/oversea=\"0\""),
                QStringLiteral("/ppid=\"%1\"").arg(parentPid),
                QStringLiteral("/urlbasemain=\"%1\"").arg(base),
                QStringLiteral("/verinfo=\"form\""),
                QStringLiteral("/version=\"%1\"").arg(announced)};
    }

    // Runs TovUp while a stand-in for the program is still running, then ends the stand-in
    // (unless it is to outlive the updater's patience, `waitMs`).
    int RunUpdater(const std::function<QStringList()>& arguments = {}, int waitMs = -1)
    {
        // `cat` plays the running program: it lives until its standard input is closed, so closing
        // the write channel is how the test "quits" the program.
        QProcess parent;
        parent.start(QStringLiteral("cat"), {});
        EXPECT_TRUE(parent.waitForStarted());
        parentPid = parent.processId();
        QProcess updater;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NORVALE_TEST_UPDATE_KEYS"), QString::fromLatin1(trustedKeys));
        environment.insert(QStringLiteral("NORVALE_TEST_CA_BUNDLE"), QString::fromStdString(cert->certPath));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        if (waitMs >= 0)
            environment.insert(QStringLiteral("TOVUP_PARENT_WAIT_MS"), QString::number(waitMs));
        updater.setProcessEnvironment(environment);
        updater.start(updaterProgram, arguments ? arguments() : Arguments());
        EXPECT_TRUE(updater.waitForStarted());
        // By default the program quits as soon as the updater has started. With a wait given it
        // stays up until the updater finishes, so the updater's patience runs out first.
        if (waitMs < 0)
            parent.closeWriteChannel();
        EXPECT_TRUE(updater.waitForFinished(120000));
        // A second close is what ends `cat` in the waitMs case; in the default case the channel is
        // already closed.
        parent.closeWriteChannel();
        EXPECT_TRUE(parent.waitForFinished());
        log = QString::fromUtf8(updater.readAllStandardError());
        // A crashed updater yields -1, which matches none of the CUpdater result codes the tests
        // compare against.
        return updater.exitStatus() == QProcess::NormalExit ? updater.exitCode() : -1;
    }

    // The version that reported its start, or empty text when none did within the guard.
    QString StartedVersion()
    {
        // The FIFO is open for reading and writing and non-blocking, so poll is the only wait
        // here: up to 30 s for a line, otherwise an empty result.
        pollfd watch{fifoFd, POLLIN, 0};
        if (::poll(&watch, 1, 30000) != 1)
            return {};
        char line[64] = {};
        // At most 63 bytes are read, leaving the zeroed last byte in place. A report such as
        // "v2\n" becomes "v2" after trimmed().
        const ssize_t n = ::read(fifoFd, line, sizeof line - 1);
        return n > 0 ? QString::fromLatin1(line, n).trimmed() : QString();
    }

    QStringList BesideTheFolder() const
    {
        // After any run only "app" should remain in the temporary root; a leftover work folder or
        // backup would show up as an extra name.
        return QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // The outcome TovUp recorded for the next start, taken once.
    std::optional<online::UpdateOutcome> Outcome() { return online::TakeUpdateOutcome(outcomePath); }

    // After a failed run: the folder as it was, nothing left beside it, the installed version
    // started again, and the failure recorded for the next start.
    void ExpectRefused(int ran, const std::map<QString, QByteArray>& before, Failure failure)
    {
        // The checks run in this order on purpose: the folder contents, no extra entries, the old
        // version restarted, and then the recorded failure, which TakeUpdateOutcome consumes so it
        // can be read only once.
        EXPECT_EQ(ran, tovup::CUpdater::UpdateFailed) << log.toStdString();
        EXPECT_EQ(Snapshot(folder), before);
        EXPECT_EQ(BesideTheFolder(), QStringList{QStringLiteral("app")});
        EXPECT_EQ(StartedVersion(), QStringLiteral("v1"));
        const auto outcome = Outcome();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(int(outcome->failure), int(failure)) << outcome->detail.toStdString();
    }

    // Shared by every test of the suite; SetUpTestSuite sets it before the first fixture is built,
    // which matters because `server` takes it during construction.
    static TestCertificate* cert;
    SigningKey key, otherKey;
    // The comma-separated base64 public keys handed to the updater; SetUp sets it to `key` alone.
    QByteArray trustedKeys;
    QTemporaryDir root, events, scratch;
    QString folder, program, fifo, runtime, base, log, outcomePath;
    QString announced = QStringLiteral("367");
    QString updaterProgram = QStringLiteral(TOVUP_PROGRAM);
    // The test's own read-write descriptor on the FIFO; -1 until SetUp opens it.
    int fifoFd = -1;
    Gate stall;
    LocalServer server{cert};
    QByteArray description, signature, package;
    // Zero until RunUpdater starts `cat`, so a description fetched outside a run never counts as
    // "program ended first".
    std::atomic<qint64> parentPid{0};
    std::atomic<bool> parentEndedFirst{false};
};

TestCertificate* UpdaterRun::cert = nullptr;

TEST_F(UpdaterRun, SignedNewerPackageReplacesTheFolderAndStartsTheNewVersion)
{
    // Two keys built in, the release signed with the second: a key can rotate.
    trustedKeys = otherKey.PublicKey() + ',' + key.PublicKey();
    Offer(NewVersion());
    ASSERT_EQ(RunUpdater(), tovup::CUpdater::Updated) << log.toStdString();
    // The description handler sets this flag, so it shows that the updater waited for `cat` to end
    // before asking for anything.
    EXPECT_TRUE(parentEndedFirst) << "the description was fetched while the program still ran";
    const auto after = Snapshot(folder);
    // lib/old.txt existed before and is not in the package, so its absence shows the folder was
    // replaced rather than overlaid.
    EXPECT_EQ(after.count(QStringLiteral("lib/old.txt")), 0u);
    // Snapshot values start with the permissions in hex and a space, so contents are compared with
    // endsWith.
    EXPECT_TRUE(after.at(QStringLiteral("norvale")).endsWith(Script("v2")));
    EXPECT_TRUE(after.at(QStringLiteral("data.txt")).endsWith("new data"));
    EXPECT_TRUE(after.at(QStringLiteral("lib/new.txt")).endsWith("new"));
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    EXPECT_EQ(BesideTheFolder(), QStringList{QStringLiteral("app")});
    EXPECT_EQ(StartedVersion(), QStringLiteral("v2"));
    const auto outcome = Outcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->Updated());
    EXPECT_EQ(outcome->version, QStringLiteral("367"));
}

// Runs the openssl command; its standard output, or nothing when it failed.
std::optional<QByteArray> OpenSsl(const QStringList& arguments)
{
    // Waits at most 60 s. A timeout, a crash or a non-zero exit all give nullopt, which the
    // calling test treats as the command being unusable.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return std::nullopt;
    return openssl.readAllStandardOutput();
}

TEST_F(UpdaterRun, AReleaseSignedAsTheReadmeShowsInstalls)
{
    // The release key and signature made with the openssl command, as a maker would.
    const QString pem = scratch.path() + QStringLiteral("/release.pem");
    const QString document = scratch.path() + QStringLiteral("/update.json");
    // Without an openssl command that can make Ed25519 keys this test is skipped rather than
    // failed.
    if (!OpenSsl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                  QStringLiteral("-out"), pem}))
        GTEST_SKIP() << "the openssl command cannot make an Ed25519 key";
    const auto der = OpenSsl({QStringLiteral("pkey"), QStringLiteral("-in"), pem, QStringLiteral("-pubout"),
                              QStringLiteral("-outform"), QStringLiteral("DER")});
    ASSERT_TRUE(der.has_value());
    // The DER form of an Ed25519 public key ends with the 32 raw key bytes, so right(32) gives the
    // same input that SigningKey::PublicKey encodes.
    trustedKeys = der->right(32).toBase64();
    Offer(NewVersion());
    // The document written for openssl holds exactly the bytes the server will serve, so the
    // signature covers what the updater downloads.
    ASSERT_TRUE(WriteFile(document, description, QFile::ReadOwner | QFile::WriteOwner));
    const auto raw = OpenSsl({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                              QStringLiteral("-inkey"), pem, QStringLiteral("-in"), document});
    ASSERT_TRUE(raw.has_value());
    // This signature is a single unwrapped base64 line, unlike SigningKey::Sign's two lines, so
    // the updater is expected to accept both layouts.
    signature = raw->toBase64() + '\n';
    ASSERT_EQ(RunUpdater(), tovup::CUpdater::Updated) << log.toStdString();
    EXPECT_EQ(StartedVersion(), QStringLiteral("v2"));
}

TEST_F(UpdaterRun, RefusedUpdateLeavesTheFolderAsItWasAndStartsTheOldVersion)
{
    // Each case names the failure the updater should record and edits the fixture's offer before a
    // run.
    struct Case {
        const char* what;
        Failure failure;
        std::function<void(UpdaterRun&)> offer;
    };
    const std::vector<Case> cases = {
        {"unsigned description", Failure::Signature,
         [](UpdaterRun& t) {
             t.Offer(t.NewVersion());
             t.signature = QByteArray();
         }},
        {"signed with another key", Failure::Signature,
         [](UpdaterRun& t) { t.Offer(t.NewVersion(), QStringLiteral("pkg.tar.gz"), {}, "367", &t.otherKey); }},
        {"a byte changed after signing", Failure::Signature,
         [](UpdaterRun& t) {
             t.Offer(t.NewVersion());
             // Only the signed bytes change: with announced set to 368 as well, the version check
             // would pass, leaving the signature as the one thing wrong.
             t.description.replace("367", "368");
             t.announced = QStringLiteral("368");
         }},
        {"signature damaged", Failure::Signature,
         [](UpdaterRun& t) {
             t.Offer(t.NewVersion());
             // Swapping one base64 character keeps the text valid base64 but changes the decoded
             // signature.
             t.signature[5] = t.signature[5] == 'A' ? 'B' : 'A';
         }},
        {"signature not base64", Failure::Signature,
         [](UpdaterRun& t) {
             t.Offer(t.NewVersion());
             t.signature = "<html>not found</html>";
         }},
        {"no key built in", Failure::NoSource,
         [](UpdaterRun& t) {
             t.Offer(t.NewVersion());
             t.trustedKeys.clear();
         }},
        {"older version", Failure::Version,
         [](UpdaterRun& t) {
             t.Offer(t.NewVersion(), QStringLiteral("pkg.tar.gz"), {}, "365");
             t.announced = QStringLiteral("365");
         }},
        {"the installed version again", Failure::Version,
         [](UpdaterRun& t) {
             t.Offer(t.NewVersion(), QStringLiteral("pkg.tar.gz"), {}, "366");
             t.announced = QStringLiteral("366");
         }},
        {"a version other than the announced one", Failure::Version,
         [](UpdaterRun& t) { t.Offer(t.NewVersion(), QStringLiteral("pkg.tar.gz"), {}, "9999999999999999999"); }},
        {"not a release number", Failure::Version,
         [](UpdaterRun& t) {
             t.Offer(t.NewVersion(), QStringLiteral("pkg.tar.gz"), {}, "3.6.7");
             t.announced = QStringLiteral("3.6.7");
         }},
        {"package over http", Failure::Insecure,
         [](UpdaterRun& t) {
             // Only the package address uses http; the description itself still arrives over https
             // and is properly signed.
             t.Offer(t.NewVersion(),
                     QString(t.base).replace(QStringLiteral("https:"), QStringLiteral("http:")) +
                         QStringLiteral("pkg.tar.gz"));
         }},
        {"package address a file", Failure::Insecure,
         [](UpdaterRun& t) { t.Offer(t.NewVersion(), QStringLiteral("file:///etc/passwd")); }},
        {"wrong SHA-256", Failure::Package,
         [](UpdaterRun& t) {
             // An absolute package address, but the digest of other bytes.
             t.Offer(t.NewVersion(), t.base + QStringLiteral("pkg.tar.gz"), Hex("something else"));
         }},
        {"member climbing out", Failure::Package,
         [](UpdaterRun& t) {
             auto members = t.NewVersion();
             // This extra member's path climbs two levels above the unpacking folder.
             members.push_back({"../../evil", 'f', "evil", 0644});
             t.Offer(members);
         }},
        {"symbolic link out of the folder", Failure::Package,
         [](UpdaterRun& t) {
             auto members = t.NewVersion();
             members.push_back({"./lib/passwd", 'l', "", 0777, "/etc/passwd"});
             t.Offer(members);
         }},
        {"hard link", Failure::Package,
         [](UpdaterRun& t) {
             auto members = t.NewVersion();
             // With 'h', MakePackage writes a regular-file header that carries a hard link target
             // and no data.
             members.push_back({"./lib/passwd", 'h', "", 0644, "/etc/passwd"});
             t.Offer(members);
         }},
        {"no program file", Failure::Package,
         [](UpdaterRun& t) {
             t.Offer({{"./data.txt", 'f', "new data", 0644}});
         }},
        {"program file not executable", Failure::Package,
         [](UpdaterRun& t) {
             // The only member is the program, with mode 0644, so there is no execute bit on the
             // file the updater would start.
             t.Offer({{"./norvale", 'f', t.Script("v2").toStdString(), 0644}});
         }},
        {"not a package", Failure::Package,
         [](UpdaterRun& t) {
             // The offer is first made with no members, then its bytes are replaced, and the
             // description is re-signed with the digest of the new bytes, so only the package
             // format is wrong.
             t.Offer({});
             t.package = "not gzip at all";
             t.SignDescription(QStringLiteral(R"({"version":"367","package":"pkg.tar.gz","sha256":"%1"})")
                                   .arg(Hex(t.package))
                                   .toUtf8());
         }},
        {"no description", Failure::Download, [](UpdaterRun& t) { t.description = QByteArray(); }},
        {"description not JSON", Failure::Other, [](UpdaterRun& t) { t.SignDescription("<html>"); }},
    };
    // The folder is snapshotted before each case, and the keys and the announced version are
    // reset, because earlier cases change them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = Snapshot(folder);
        trustedKeys = key.PublicKey();
        announced = QStringLiteral("367");
        c.offer(*this);
        ExpectRefused(RunUpdater(), before, c.failure);
    }
}

TEST_F(UpdaterRun, TheInstalledUpdaterTrustsOnlyTheKeysOfTheBuild)
{
    // The updater as installed ignores the keys and CA the test programs take from the
    // environment: the default build has no key, so it offers nothing to install.
    updaterProgram = QStringLiteral(TOVUP_INSTALLED);
    Offer(NewVersion());
    const auto before = Snapshot(folder);
    // Whichever way the installed build is configured, the run must fail and leave the folder and
    // the started version unchanged.
    EXPECT_EQ(RunUpdater(), tovup::CUpdater::UpdateFailed) << log.toStdString();
    EXPECT_EQ(Snapshot(folder), before);
    EXPECT_EQ(StartedVersion(), QStringLiteral("v1"));
    const auto outcome = Outcome();
    ASSERT_TRUE(outcome.has_value());
    // A build with keys of its own does not trust the test CA either.
    EXPECT_TRUE(outcome->failure == Failure::NoSource || outcome->failure == Failure::Download)
        << outcome->detail.toStdString();
}

TEST_F(UpdaterRun, PlainHttpOrMissingBaseAddressFetchesNothing)
{
    // This second server is built without a certificate, so its base address is the one the test
    // expects to be refused as insecure.
    LocalServer plain;
    plain.Get("/updates/update.json", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    ASSERT_GT(plain.start(), 0);
    Offer(NewVersion());
    const auto before = Snapshot(folder);
    // First a plain http base and then an empty one; both must fail before any request, and both
    // must still restart v1.
    for (const auto& [address, failure] :
         {std::pair{QString::fromStdString(plain.base()) + QStringLiteral("/updates/"), Failure::Insecure},
          std::pair{QString(), Failure::NoSource}}) {
        base = address;
        EXPECT_EQ(RunUpdater(), tovup::CUpdater::UpdateFailed) << log.toStdString();
        EXPECT_EQ(StartedVersion(), QStringLiteral("v1")) << "the program runs again, whatever the address";
        const auto outcome = Outcome();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(int(outcome->failure), int(failure)) << outcome->detail.toStdString();
    }
    // Neither server has been asked for anything, so both refusals happen before any network
    // request.
    EXPECT_TRUE(plain.seen().empty());
    EXPECT_TRUE(server.seen().empty());
    EXPECT_EQ(Snapshot(folder), before);
}

TEST_F(UpdaterRun, NewVersionThatDoesNotStartIsRolledBack)
{
    // The first program cannot even be executed, and the second runs but exits without writing
    // "exit:" to the start-up pipe. Both must lead to a restore of the old folder.
    const std::pair<const char*, QByteArray> cases[] = {
        {"bad interpreter line", "#!/nonexistent/interpreter\n"},
        {"ends without completing its start-up", "#!/bin/sh\nexit 3\n"},
    };
    for (const auto& [what, newProgram] : cases) {
        SCOPED_TRACE(what);
        const auto before = Snapshot(folder);
        Offer(NewVersion(newProgram));
        ExpectRefused(RunUpdater(), before, Failure::Startup);
    }
}

TEST_F(UpdaterRun, StalledDownloadGivesUpAndStartsTheOldVersion)
{
    // The description points at the handler that sends 100 bytes and then stops, so the updater
    // has to give up on the download by itself.
    Offer(NewVersion(), QStringLiteral("stalled.tar.gz"));
    const auto before = Snapshot(folder);
    ExpectRefused(RunUpdater(), before, Failure::Download);
}

TEST_F(UpdaterRun, WorkFoldersOfAKilledUpdaterAreRemovedUnlessStillHeld)
{
    // Both names follow the app.update-* pattern. Only `held` is locked, so only `left`, the
    // unlocked one, is expected to be removed.
    const QString left = root.path() + QStringLiteral("/app.update-a1B2c3");
    const QString held = root.path() + QStringLiteral("/app.update-x9Y8z7");
    ASSERT_TRUE(QDir().mkpath(left + QStringLiteral("/new/lib")) && QDir().mkpath(held));
    ASSERT_TRUE(WriteFile(left + QStringLiteral("/package.tar.gz"), "part", QFile::ReadOwner | QFile::WriteOwner));
    // A directory descriptor with an exclusive flock stands for a running updater that still owns
    // the folder.
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // as an updater at work holds its folder

    Offer(NewVersion());
    ASSERT_EQ(RunUpdater(), tovup::CUpdater::Updated) << log.toStdString();
    // QDir lists names sorted, so the held work folder comes after "app".
    EXPECT_EQ(BesideTheFolder(), (QStringList{QStringLiteral("app"), QStringLiteral("app.update-x9Y8z7")}));
    ::close(holder);
}

TEST_F(UpdaterRun, ProgramThatDoesNotEndIsLeftAlone)
{
    Offer(NewVersion());
    const auto before = Snapshot(folder);
    // With a 200 ms wait, `cat` keeps running until the updater ends, so the updater must give up
    // before fetching anything.
    EXPECT_EQ(RunUpdater({}, 200), tovup::CUpdater::ProgramStillRunning) << log.toStdString();
    EXPECT_TRUE(server.seen().empty());
    EXPECT_EQ(Snapshot(folder), before);
    EXPECT_EQ(BesideTheFolder(), QStringList{QStringLiteral("app")});
}

TEST_F(UpdaterRun, MissingProgramEndsWithoutDoingAnything)
{
    Offer(NewVersion());
    const auto before = Snapshot(folder);
    // Only the base address is passed, with no /appfile, so the updater must stop at argument
    // checking, print its usage text and touch nothing.
    EXPECT_EQ(RunUpdater([this] { return QStringList{QStringLiteral("/urlbasemain=\"%1\"").arg(base)}; }),
              tovup::CUpdater::BadArguments);
    EXPECT_TRUE(log.contains(QStringLiteral("usage"))) << log.toStdString();
    EXPECT_TRUE(server.seen().empty());
    EXPECT_EQ(Snapshot(folder), before);
}

TEST(StartupHandshake, OnlyTheExitLineConfirmsAndAHungProgramIsEnded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.path() + QStringLiteral("/NorvaleConv");
    const QString program = dir.path() + QStringLiteral("/program");
    const auto start = [&](const QByteArray& body, int timeoutMs) {
        // Each script opens the pipe for reading and writing on descriptor 3 and then runs `body`.
        EXPECT_TRUE(WriteFile(program, "#!/bin/sh\nexec 3<>'" + QFile::encodeName(pipe) + "'\n" + body, kExecutable));
        return tovup::StartAndAwaitStartup(program, pipe, timeoutMs);
    };

    // The start animation's lines come first; "exit:" alone completes the start-up.
    const tovup::StartupReport confirmed = start("printf 'state:x\\nprogress:30\\nexit:\\n' >&3\n", 60000);
    EXPECT_TRUE(confirmed.confirmed) << confirmed.error.toStdString();

    // "exit:x" is not the exact line "exit:", so the program ends without confirming.
    const tovup::StartupReport partial = start("printf 'progress:30\\nexit:x\\n' >&3\n", 60000);
    EXPECT_FALSE(partial.confirmed);
    EXPECT_TRUE(partial.error.contains(QStringLiteral("ended before"))) << partial.error.toStdString();

    // A program that never reports is given up on and ended.
    const tovup::StartupReport hung = start("exec sleep 600\n", 300);
    EXPECT_FALSE(hung.confirmed);
    EXPECT_TRUE(hung.error.contains(QStringLiteral("did not report"))) << hung.error.toStdString();
    ASSERT_GT(hung.pid, 0);
    // A pidfd becomes readable once the process has exited. If pidfd_open is unavailable (-1), the
    // check that the hung program was ended is skipped.
    const int watch = int(::syscall(SYS_pidfd_open, hung.pid, 0));
    if (watch >= 0) {
        pollfd ended{watch, POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, 30000), 1) << "the hung program still runs";
        ::close(watch);
    }

    // Something else in the pipe's place is not read.
    QFile::remove(pipe);
    // A regular file now sits at the pipe's path; even though it holds "exit:\n", the start-up
    // must not be taken as confirmed.
    ASSERT_TRUE(WriteFile(pipe, "exit:\n", QFile::ReadOwner | QFile::WriteOwner));
    const tovup::StartupReport notPipe = tovup::StartAndAwaitStartup(program, pipe, 300);
    EXPECT_FALSE(notPipe.confirmed);
    EXPECT_EQ(notPipe.pid, 0) << "nothing is started when the start-up cannot be watched";
}

TEST(PackageMemberNames, StayInsideThePackage)
{
    struct Case {
        const char* name;
        bool accepted;
        const char* cleaned;
    };
    // Empty components and "." are dropped and a leading "./" is removed, so "./lib//a.so" becomes
    // "lib/a.so". Absolute names, empty names and any name with a ".." step are refused, even
    // "a/..", which would resolve to the top. A ".." inside a longer component, as in "..a/b..",
    // is kept.
    for (const Case& c : {Case{"norvale", true, "norvale"}, Case{"./lib//a.so", true, "lib/a.so"}, Case{"./", true, ""},
                          Case{"a/./b/", true, "a/b"}, Case{"/etc/passwd", false, ""}, Case{"../evil", false, ""},
                          Case{"a/../../evil", false, ""}, Case{"a/..", false, ""}, Case{"", false, ""},
                          Case{"..a/b..", true, "..a/b.."}}) {
        // `cleaned` starts empty for each case, so refused names are also checked to leave it
        // empty.
        QByteArray cleaned;
        EXPECT_EQ(tovup::CPackageUnpacker::CleanMemberName(c.name, cleaned), c.accepted) << c.name;
        EXPECT_EQ(cleaned, QByteArray(c.cleaned)) << c.name;
    }
}

TEST(UpdateDescription, NeedsAVersionAnHttpsPackageAndADigest)
{
    const QString base = QStringLiteral("https://app.example/norvale/");
    // A well-formed digest made of 64 hex characters; the refused cases use 63 characters or the
    // non-hex letter g.
    const QString sha(64, u'a');
    struct Case {
        QString json;
        const char* package;  // resolved address; null = refused
    };
    // Expected outcomes: a relative package name is resolved against base, an absolute https
    // address is kept as it is, and an uppercase digest is accepted. http or ftp addresses, bad
    // digests, a missing version and a top-level array are refused.
    const std::vector<Case> cases = {
        {QStringLiteral(R"({"version":"367","package":"pkg-367.tar.gz","sha256":"%1"})").arg(sha),
         "https://app.example/norvale/pkg-367.tar.gz"},
        {QStringLiteral(R"({"version":"367","package":"https://cdn.example/p.tar.gz","sha256":"%1"})")
             .arg(sha.toUpper()),
         "https://cdn.example/p.tar.gz"},
        {QStringLiteral(R"({"version":"367","package":"http://cdn.example/p.tar.gz","sha256":"%1"})").arg(sha),
         nullptr},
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
        // The package address is compared only for descriptions that are both parsed and expected
        // to succeed.
        if (ok && c.package) {
            EXPECT_EQ(description.packageUrl, QString::fromUtf8(c.package));
        }
    }
}

}  // namespace
