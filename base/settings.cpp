/*
 * Maps each setting onto one QSettings key and converts values on the way in and out. Readers fall
 * back to a default when a value is missing, of the wrong type or out of range; writers store the
 * plain value. The remembered login, password and promotion code pass through code page 1250 and
 * RememberCipher in both directions. Window placements pass through WindowPlacement's 44-byte
 * record. Sync pushes pending changes to the store and reports its status.
 */
#include "base/settings.h"

#include "base/cp1250.h"
#include "base/rc4.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSettings>

namespace zv {
namespace {

constexpr char kLastUser[] = "Settings/lastuser";
constexpr char kLastPass[] = "Settings/lastpass";
constexpr char kLastPCode[] = "Settings/lastpcode";
constexpr char kDefVisiblePanel[] = "Settings/defvisiblepanel";
constexpr char kLastFolder[] = "Settings/lastfolder";
constexpr char kExtensions[] = "Settings/extensions";
constexpr char kFaceAwareCrop[] = "Settings/faceawarecrop";
constexpr char kLanguage[] = "General/Language";
constexpr char kBarState[] = "BarState/Layout";

// When no application name is set, the executable's name, without its last suffix, is taken from
// the /proc/self/exe link, so the default store is named after the launcher either way.
QString launcherName()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).completeBaseName();
    return name;
}

// Integer value; nothing when missing or not a number.
std::optional<int> readInt(const QSettings& s, const char* key)
{
    const QVariant v = s.value(QLatin1String(key));
    if (!v.isValid())
        return std::nullopt;
    // A stored text such as "2" converts to 2; "x" or an empty text fails toInt and reads the same
    // as a missing value.
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

} // namespace

Settings::Settings()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Tevaro"), launcherName()))
{
}

Settings::Settings(const QString& iniFilePath)
    : m_settings(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat))
{
}

Settings::~Settings() = default;

QString Settings::Remembered(const char* key) const
{
    const QVariant v = m_settings->value(QLatin1String(key));
    QByteArray cipher;
    // Values written by SetRemembered come back as a byte block and are deciphered as they are.
    if (v.typeId() == QMetaType::QByteArray) {
        cipher = v.toByteArray();
    } else if (v.typeId() == QMetaType::QString) {
        // Older versions kept the cipher bytes as a text value, which ends at
        // the first zero byte; such a value deciphers to a prefix of the text.
        QString text = v.toString();
        const qsizetype nul = text.indexOf(QChar(0));
        if (nul >= 0)
            text.truncate(nul);
        // Each character is turned back into the single byte it stood for, which is the cipher
        // text to decipher.
        const std::optional<QByteArray> bytes = cp1250::encode(text);
        if (!bytes) {
            qWarning() << "settings:" << key << "holds characters outside code page 1250; ignored";
            return {};
        }
        cipher = *bytes;
    } else {
        return {};
    }
    // RememberCipher restarts the keystream on every call, so deciphering needs no stored state;
    // the plain bytes are code page 1250 text.
    return cp1250::decode(RememberCipher(cipher));
}

bool Settings::SetRemembered(const char* key, const QString& text)
{
    const std::optional<QByteArray> bytes = cp1250::encode(text);
    if (!bytes) {
        qWarning() << "settings:" << key << "cannot be written in code page 1250; stored empty";
        // Storing an empty block, rather than leaving the key alone, makes a later Remembered read
        // empty instead of the previous value.
        m_settings->setValue(QLatin1String(key), QByteArray());
        return false;
    }
    // Kept as a byte block, so a zero byte in the cipher text loses nothing.
    m_settings->setValue(QLatin1String(key), RememberCipher(*bytes));
    return true;
}

QString Settings::LastUser() const { return Remembered(kLastUser); }
QString Settings::LastPass() const { return Remembered(kLastPass); }
QString Settings::LastPCode() const { return Remembered(kLastPCode); }
bool Settings::SetLastUser(const QString& text) { return SetRemembered(kLastUser, text); }
bool Settings::SetLastPass(const QString& text) { return SetRemembered(kLastPass, text); }
bool Settings::SetLastPCode(const QString& text) { return SetRemembered(kLastPCode, text); }

int Settings::DefVisiblePanel() const
{
    const std::optional<int> v = readInt(*m_settings, kDefVisiblePanel);
    // Any other number, for example 0 or 3, reads as 1.
    return v && (*v == 1 || *v == 2) ? *v : 1;
}

void Settings::SetDefVisiblePanel(int panel)
{
    m_settings->setValue(QLatin1String(kDefVisiblePanel), panel);
}

QString Settings::LastFolder() const
{
    const QVariant v = m_settings->value(QLatin1String(kLastFolder));
    // A value of any other type reads as no folder.
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

void Settings::SetLastFolder(const QString& path)
{
    m_settings->setValue(QLatin1String(kLastFolder), path);
}

std::optional<QStringList> Settings::PictureExtensions() const
{
    const QVariant v = m_settings->value(QLatin1String(kExtensions));
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    QStringList extensions;
    // For example " JPG; png;;" gives "jpg" and "png": empty pieces are skipped and the rest are
    // trimmed and lower-cased. A stored empty text gives an empty list, not nothing.
    for (const QString& extension : v.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts))
        extensions << extension.trimmed().toLower();
    return extensions;
}

void Settings::SetPictureExtensions(const QStringList& extensions)
{
    // Nothing is trimmed or lower-cased here; the reader normalises the pieces.
    m_settings->setValue(QLatin1String(kExtensions), extensions.join(QLatin1Char(';')));
}

bool Settings::FaceAwareCrop() const
{
    const std::optional<int> v = readInt(*m_settings, kFaceAwareCrop);
    // A missing or non-numeric value reads as on, and so does any number but 0, for example 2.
    return !v || *v != 0;
}

void Settings::SetFaceAwareCrop(bool on)
{
    m_settings->setValue(QLatin1String(kFaceAwareCrop), on ? 1 : 0);
}

int Settings::Language() const
{
    const std::optional<int> v = readInt(*m_settings, kLanguage);
    // Any other number, for example 5, reads as 0.
    return v && (*v == 0 || *v == 1) ? *v : 0;
}

void Settings::SetLanguage(int language)
{
    m_settings->setValue(QLatin1String(kLanguage), language);
}

QString Settings::PlacementKey(PlacementName name)
{
    switch (name) {
    case PlacementName::MainFrame: return QStringLiteral("WindowStates/MainFrame");
    case PlacementName::ImageColorEditDlg: return QStringLiteral("WindowStates/ImageColorEditDlg");
    case PlacementName::SummaryDlg: return QStringLiteral("WindowStates/SummaryDlg");
    case PlacementName::WebBrowserDlg: return QStringLiteral("WindowStates/WebBrowserDlg");
    }
    return {};
}

std::optional<WindowPlacement> Settings::WindowState(PlacementName name) const
{
    const QVariant v = m_settings->value(PlacementKey(name));
    // Any type but a byte block gives nothing. So does a block that fails Parse's size, length or
    // rectangle checks.
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return WindowPlacement::Parse(v.toByteArray());
}

void Settings::SetWindowState(PlacementName name, const WindowPlacement& placement)
{
    m_settings->setValue(PlacementKey(name), placement.Build());
}

QByteArray Settings::BarState() const
{
    const QVariant v = m_settings->value(QLatin1String(kBarState));
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void Settings::SetBarState(const QByteArray& state)
{
    m_settings->setValue(QLatin1String(kBarState), state);
}

bool Settings::Sync()
{
    // status() after sync() reports whether the store could be written or read back.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

} // namespace zv
