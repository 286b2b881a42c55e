#pragma once

// Small broken, hostile and unusual picture files, made at run time by the
// tests and the imaging benchmark.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zv::test {

// A flat JPEG written row by row through the general encoder, which (unlike
// the fast one) takes any sampling: lumaH x lumaV for the first component,
// 1 x 1 for the others.
struct JpegSpec {
    int width = 64;
    int height = 48;
    int lumaH = 2;
    int lumaV = 2;
    bool progressive = false;
    bool cmyk = false;
    uint8_t c[4] = {230, 120, 30, 255}; // RGB, or inverted CMYK (255 = no ink)
};

inline QByteArray EncodeJpeg(const JpegSpec &spec)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(spec.width);
    cinfo.image_height = JDIMENSION(spec.height);
    cinfo.input_components = spec.cmyk ? 4 : 3;
    cinfo.in_color_space = spec.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (!spec.cmyk) {
        cinfo.comp_info[0].h_samp_factor = spec.lumaH;
        cinfo.comp_info[0].v_samp_factor = spec.lumaV;
        for (int i = 1; i < 3; ++i)
            cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    }
    if (spec.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(spec.width) * cinfo.input_components);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = spec.c[i % cinfo.input_components];
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray data(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return data;
}

// Offset of the first frame header's marker (FF Cn).
inline qsizetype FrameHeader(const QByteArray &jpeg)
{
    for (qsizetype i = 2; i + 1 < jpeg.size(); ++i) {
        const uchar m = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && m >= 0xC0 && m <= 0xC2)
            return i;
    }
    return -1;
}

// The same bytes with the frame header claiming width x height.
inline QByteArray ClaimSize(QByteArray jpeg, int width, int height)
{
    const qsizetype sof = FrameHeader(jpeg);
    if (sof < 0)
        return QByteArray();
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xff);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xff);
    return jpeg;
}

// A progressive picture followed by `count` empty scans: each one walks
// every block of the picture although it carries no data.
inline QByteArray WithEmptyScans(QByteArray jpeg, int count)
{
    jpeg.chop(2); // EOI
    const char scan[] = {char(0xFF), char(0xDA), 0, 8, 1, 1, 0, 1, 63, 0};
    for (int i = 0; i < count; ++i)
        jpeg.append(scan, sizeof(scan));
    jpeg.append("\xFF\xD9", 2);
    return jpeg;
}

// A 24-bit BMP stored top row first (negative height): top half red,
// bottom half blue.
inline QByteArray TopDownBmp(int w, int h)
{
    const int stride = (w * 3 + 3) & ~3;
    QByteArray data(54 + stride * h, '\0');
    auto put32 = [&data](int at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = char((uint32_t(v) >> (8 * i)) & 0xff);
    };
    data[0] = 'B';
    data[1] = 'M';
    put32(2, int32_t(data.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, -h);
    data[26] = 1;
    data[28] = 24;
    put32(34, stride * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char *p = data.data() + 54 + y * stride + x * 3; // B, G, R
            p[0] = char(y < h / 2 ? 0 : 255);
            p[2] = char(y < h / 2 ? 255 : 0);
        }
    return data;
}

inline bool WriteBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace zv::test
