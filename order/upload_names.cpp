/*
 * Builds the names that photos are uploaded under and scales photos down to the printer's
 * resolution. TUploadNames::Make lower-cases a display name, cuts it to length, replaces unwanted
 * characters and numbers repeated names. It keeps one use count per name given out, so a single
 * instance must serve one whole order. ScaleForResolution goes over the price-list formats a photo
 * has quantities for, fills in missing crops, and finds the lowest pixels per millimetre. When
 * that is above the printer's resolution and compression is on, it shrinks the crops.
 */
#include "order/upload_names.h"

#include "base/cp1250.h"

#include "photos/thumb_data.h"
#include "records/lenient_number.h"
#include "records/price_list.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace zv {

namespace {

// The limit covers the base and the extension together.
constexpr int kMaxNameLength = 50;
constexpr float kNoRatio = 3.4e38f;
constexpr char16_t kAlwaysReplaced[] = u"&!@#$%^+=<>?";

} // namespace

QString DefaultForbiddenChars()
{
    return QStringLiteral("'\"ęóąśłżźćńĘÓĄŚŁŻŹĆŃ,");
}

QString TUploadNames::Make(const QString& displayName, bool& reencode)
{
    const QString lower = displayName.toLower();
    const qsizetype dot = lower.lastIndexOf(u'.');
    QString base = dot < 0 ? lower : lower.left(dot);
    const QString extension = dot < 0 ? QString() : lower.mid(dot);
    // For "holiday.jpeg" the extension ".jpeg" takes 5 characters, so the base keeps at most 45.
    // An extension of 50 characters or more leaves an empty base.
    base.truncate(std::max<qsizetype>(0, kMaxNameLength - extension.size()));
    // The comparison runs on the lower-cased text, so ".JPG" needs no re-encoding, while ".jpeg"
    // or a missing extension does. The flag is only ever set here, never cleared.
    if (extension != u".jpg")
        reencode = true;

    // Also every character code page 1250 cannot hold (the names travel in
    // it): one "_" for each, a character outside the basic plane included.
    const auto replace = [this](QString& text) {
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size();) {
            const QChar c = text[i];
            // A valid surrogate pair is taken as one character and becomes a single "_".
            const qsizetype length =
                c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
            const QStringView one = QStringView(text).mid(i, length);
            if (length == 2 || m_forbidden.contains(c) ||
                std::u16string_view(kAlwaysReplaced).find(c.unicode()) != std::u16string_view::npos ||
                !cp1250::encode(one))
                out += u'_';
            else
                out += one;
            i += length;
        }
        text = out;
    };
    QString ext = QStringLiteral(".jpg");
    replace(base);
    replace(ext);
    const QString name = base + ext;

    // Example: the first "a.jpg" is stored with count 1 and returned. The second tries "a(1).jpg",
    // stores "a.jpg" with 2 and returns "a(1).jpg". The third then starts at "a(2).jpg".
    const auto used = m_used.find(name);
    if (used == m_used.end()) {
        m_used.insert(name, 1);
        return name;
    }
    // A counted name may already be taken by a photo that was called so;
    // two files under one name would overwrite each other on the server.
    int n = used.value();
    QString numbered;
    do {
        numbered = QStringLiteral("%1(%2)%3").arg(base).arg(n).arg(ext);
        ++n;
    } while (m_used.contains(numbered));
    m_used[name] = n;
    m_used.insert(numbered, n);
    return numbered;
}

float MachineResolution(const QString& dpi)
{
    // Dots per inch times inches per millimetre: 300 dpi gives about 11.81 pixels per mm.
    const double value = LenientDouble(dpi.toUtf8());
    const double used = value > 0 ? value : 300.0;
    return float(used * 0.03937008);
}

double ScaleForResolution(TThumbData& photo, const TPriceList& prices, float resolution, bool compress,
                          bool& reencode)
{
    // The sentinel survives only if no entry produced a ratio, which sends the function to the
    // unscaled result.
    float ratio = kNoRatio;
    bool anyEntry = false;
    for (int f = 0; f < prices.GetSize(); ++f) {
        _FormatInfo* info = photo.GetFormatInfo(f);
        if (!info || info->Quantity == 0)
            continue;
        // Set even when the format's size turns out to be unusable below, so such a photo still
        // counts as having entries.
        anyEntry = true;
        const _format& format = prices.GetAt(f);
        const int fw = format.width;
        const int fh = format.height;
        if (fw <= 0 || fh <= 0)
            continue;
        // Only entries without a usable customer crop get the default. The picture is loaded just
        // to learn its size when that is not known yet.
        if (!info->HasCropRect || info->CropRect.IsEmpty()) {
            if (!photo.Loaded)
                photo.LoadImage(false);
            if (photo.Width <= 0 || photo.Height <= 0)
                continue;
            info->CropRect = photo.DefaultCropFor(fw, fh);
            // A default slid to hold faces is not the laboratory's centred
            // one: it goes with the order like the customer's.
            if (photo.CropToSend(f, fw, fh))
                info->HasCropRect = true;
        }
        const int cw = info->CropRect.right - info->CropRect.left;
        const int ch = info->CropRect.bottom - info->CropRect.top;
        // The short sides and the long sides are compared separately, so orientation does not
        // matter. A 3000x2000 crop for a 150x100 format gives min(2000/100, 3000/150) = 20. The
        // lowest value over all entries decides.
        const float r = std::min(float(std::min(cw, ch)) / float(std::min(fw, fh)),
                                 float(std::max(cw, ch)) / float(std::max(fw, fh)));
        ratio = std::min(ratio, r);
    }

    // No scaling when nothing was measured, when even the lowest ratio is not above the printer's
    // resolution, or when compression is off.
    if (!anyEntry || ratio >= kNoRatio || !(ratio > resolution) || !compress)
        return 1.0;
    // For example, 11.81 / 20 is about 0.59. Each crop coordinate is multiplied by it and
    // truncated to int, so the crops match the reduced picture.
    const float factor = resolution / ratio;
    for (int f = 0; f < prices.GetSize(); ++f) {
        _FormatInfo* info = photo.GetFormatInfo(f);
        if (!info || info->Quantity == 0)
            continue;
        TRect& r = info->CropRect;
        r = TRect{int(r.left * factor), int(r.top * factor), int(r.right * factor), int(r.bottom * factor)};
    }
    reencode = true;
    return factor;
}

} // namespace zv
