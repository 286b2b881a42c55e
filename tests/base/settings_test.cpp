/*
 * Tests Settings against a real INI file in a temporary folder. Each case opens Settings on path()
 * and sets or reads typed values. Where it matters, a case reopens a second Settings on the same
 * file to prove the values were written. writeRaw and readRaw bypass Settings with a bare
 * QSettings, so a case can plant or inspect stored forms directly. The remembered user, password
 * and promotion code are stored as RememberCipher bytes of their code page 1250 encoding. The
 * tests check that form, how a zero byte inside the cipher text is handled, and that bad stored
 * values fall back to defaults.
 */
#include "base/settings.h"

#include "base/cp1250.h"
#include "base/rc4.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Every test uses the same file name, but inside its own temporary folder, so cases never see
    // each other's values.
    QString path() const { return m_dir.filePath(QStringLiteral("Zelvio.ini")); }

    // Writes values the way another program (or an older version) left them.
    void writeRaw(const QString& key, const QVariant& value)
    {
        // The QSettings object is local, so it is destroyed at the end of the function, which
        // writes the value out before Settings opens the file.
        QSettings raw(path(), QSettings::IniFormat);
        raw.setValue(key, value);
    }
    QVariant readRaw(const QString& key) const
    {
        return QSettings(path(), QSettings::IniFormat).value(key);
    }

    QTemporaryDir m_dir;
};

TEST_F(SettingsTest, EmptyStoreGivesDefaults)
{
    zv::Settings s(path());
    EXPECT_EQ(s.LastUser(), QString());
    EXPECT_EQ(s.LastPass(), QString());
    EXPECT_EQ(s.LastPCode(), QString());
    EXPECT_EQ(s.DefVisiblePanel(), 1);
    EXPECT_EQ(s.Language(), 0);
    EXPECT_TRUE(s.FaceAwareCrop()) << "on unless turned off";
    EXPECT_FALSE(s.WindowState(zv::PlacementName::MainFrame));
    EXPECT_TRUE(s.BarState().isEmpty());
}

TEST_F(SettingsTest, ValuesSurviveAReopen)
{
    // Maximized is set and minimized is clear; the record is later compared through Build(), so
    // every field must come back equal.
    const zv::WindowPlacement placement =
        zv::WindowPlacement::FromGeometry({QRect(5, 6, 900, 700), true, false});
    {
        zv::Settings s(path());
        EXPECT_TRUE(s.SetLastUser(QStringLiteral("Łukasz")));
        EXPECT_TRUE(s.SetLastPass(QStringLiteral("tajne hasło")));
        EXPECT_TRUE(s.SetLastPCode(QStringLiteral("WIOSNA")));
        s.SetDefVisiblePanel(2);
        s.SetLanguage(1);
        s.SetFaceAwareCrop(false);
        s.SetWindowState(zv::PlacementName::SummaryDlg, placement);
        // The explicit length 8 keeps the leading zero byte; a plain literal would stop at it.
        s.SetBarState(QByteArray("\x00\x01layout", 8));
        EXPECT_TRUE(s.Sync());
    }
    zv::Settings s(path());
    EXPECT_EQ(s.LastUser(), QStringLiteral("Łukasz"));
    EXPECT_EQ(s.LastPass(), QStringLiteral("tajne hasło"));
    EXPECT_EQ(s.LastPCode(), QStringLiteral("WIOSNA"));
    EXPECT_EQ(s.DefVisiblePanel(), 2);
    EXPECT_EQ(s.Language(), 1);
    EXPECT_FALSE(s.FaceAwareCrop());
    const auto back = s.WindowState(zv::PlacementName::SummaryDlg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Build(), placement.Build());
    EXPECT_FALSE(s.WindowState(zv::PlacementName::MainFrame));
    EXPECT_EQ(s.BarState(), QByteArray("\x00\x01layout", 8));
}

TEST_F(SettingsTest, RememberedValuesAreStoredEnciphered)
{
    {
        zv::Settings s(path());
        s.SetLastUser(QStringLiteral("jan"));
    }
    // What lies in the file is the cipher bytes, not the plain name.
    EXPECT_EQ(readRaw(QStringLiteral("Settings/lastuser")).toByteArray(),
              zv::RememberCipher("jan"));
}

// A text whose cipher text has a zero byte at position 2: the plain byte there
// equals the keystream byte.
QString textWithZeroInCipher()
{
    // Enciphering zeros yields the keystream itself, because the keystream is XORed into the data.
    const QByteArray keystream = zv::RememberCipher(QByteArray(8, '\0'));
    QByteArray plain = "abcdefgh";
    plain[2] = keystream[2];
    // Turned into text through code page 1250; the test below asserts that encoding it back gives
    // a zero cipher byte at index 2.
    return zv::cp1250::decode(plain);
}

TEST_F(SettingsTest, ZeroByteInCipherTextLosesNothing)
{
    const QString text = textWithZeroInCipher();
    // Checks the premise: the cipher text really has a zero byte at index 2.
    ASSERT_EQ(zv::RememberCipher(*zv::cp1250::encode(text)).at(2), '\0');
    {
        zv::Settings s(path());
        s.SetLastPass(text);
    }
    // A fresh Settings reads the whole text back, so the stored bytes were not cut off at the
    // zero.
    EXPECT_EQ(zv::Settings(path()).LastPass(), text);
}

TEST_F(SettingsTest, OldTextValueEndingAtZeroByteReadsAsPrefix)
{
    const QString text = textWithZeroInCipher();
    const QByteArray cipher = zv::RememberCipher(*zv::cp1250::encode(text));
    // An older version kept the cipher bytes as text, which stops at the zero.
    writeRaw(QStringLiteral("Settings/lastuser"), zv::cp1250::decode(cipher.first(2)));
    // A whole cipher text stored as text is still deciphered correctly.
    writeRaw(QStringLiteral("Settings/lastpcode"), zv::cp1250::decode(zv::RememberCipher("KOD10")));
    zv::Settings s(path());
    // Reading that text form yields the first two characters of the original.
    EXPECT_EQ(s.LastUser(), text.left(2));
    EXPECT_EQ(s.LastPCode(), QStringLiteral("KOD10"));
}

TEST_F(SettingsTest, ForgettingKeepsPromotionCode)
{
    zv::Settings s(path());
    s.SetLastPCode(QStringLiteral("LATO"));
    s.SetLastUser(QStringLiteral("jan"));
    s.SetLastPass(QStringLiteral("x"));
    // Setting an empty user or password forgets only that value; the promotion code set earlier
    // stays.
    s.SetLastUser(QString());
    s.SetLastPass(QString());
    EXPECT_EQ(s.LastUser(), QString());
    EXPECT_EQ(s.LastPass(), QString());
    EXPECT_EQ(s.LastPCode(), QStringLiteral("LATO"));
}

TEST_F(SettingsTest, UserWithEmptyPasswordReadsEmptyPassword)
{
    zv::Settings s(path());
    s.SetLastUser(QStringLiteral("jan"));
    s.SetLastPass(QString());
    EXPECT_EQ(s.LastUser(), QStringLiteral("jan"));
    EXPECT_EQ(s.LastPass(), QString());
}

TEST_F(SettingsTest, TextOutsideCodePageIsNotRemembered)
{
    zv::Settings s(path());
    s.SetLastUser(QStringLiteral("jan"));
    // A name that code page 1250 cannot encode makes the setter return false.
    EXPECT_FALSE(s.SetLastUser(QStringLiteral("用户")));
    EXPECT_EQ(s.LastUser(), QString()); // no stale login left behind
}

// One stored value that Settings must reject. Every case checks all the defaults, so a bad value
// under one key must not disturb the others.
struct CorruptCase {
    const char* name;
    const char* key;
    QVariant value;
};

class SettingsCorrupt : public SettingsTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(SettingsCorrupt, FallsBackToDefault)
{
    // Only one key is planted per case; the rest of the file is empty.
    writeRaw(QLatin1String(GetParam().key), GetParam().value);
    zv::Settings s(path());
    EXPECT_EQ(s.DefVisiblePanel(), 1);
    EXPECT_EQ(s.Language(), 0);
    EXPECT_FALSE(s.WindowState(zv::PlacementName::MainFrame));
    EXPECT_EQ(s.LastUser(), QString());
    EXPECT_TRUE(s.BarState().isEmpty());
}

// Rejected here are panel 0 and 3, language -1 and 2, text where a number is expected, a placement
// that is too short, stored as text or has an empty rectangle, a user outside the code page, and a
// bar state stored as text.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsCorrupt,
    ::testing::Values(
        CorruptCase{"PanelText", "Settings/defvisiblepanel", QStringLiteral("abc")},
        CorruptCase{"PanelThree", "Settings/defvisiblepanel", 3},
        CorruptCase{"PanelZero", "Settings/defvisiblepanel", 0},
        CorruptCase{"LanguageTwo", "General/Language", 2},
        CorruptCase{"LanguageNegative", "General/Language", -1},
        CorruptCase{"LanguageText", "General/Language", QStringLiteral("pl")},
        CorruptCase{"PlacementShort", "WindowStates/MainFrame", QByteArray(40, '\0')},
        CorruptCase{"PlacementAsText", "WindowStates/MainFrame", QStringLiteral("0,0,800,600")},
        CorruptCase{"PlacementEmptyRect", "WindowStates/MainFrame",
                    zv::WindowPlacement{}.Build()},
        CorruptCase{"LastUserOutsideCodePage", "Settings/lastuser", QStringLiteral("\u4E2D")},
        CorruptCase{"BarStateText", "BarState/Layout", QStringLiteral("text")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
