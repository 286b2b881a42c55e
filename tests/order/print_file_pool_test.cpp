#include "order/print_file_pool.h"

#include "dispatch_support.h"
#include "order/zelvio_doc.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace zv {
namespace {

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// More photos than workers, one that cannot be written at all, waited for
// in the order's order: each answer is its own job's, and a file written by
// the pool is the file the job writes alone.
TEST(PrintFilePool, AnswersEachJobAsItWasWritten)
{
    TZelvioDoc doc; // starts the imaging library
    QTemporaryDir dir;
    std::vector<TPrintFileJob> jobs;
    for (int i = 0; i < 6; ++i) {
        const QString source = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        ASSERT_TRUE(test::WritePicture(source, 400 + 10 * i, 300, i));
        TThumbData photo(source);
        photo.SetBrightness(0.1);
        jobs.push_back(photo.PrintFileJob(dir.filePath(QStringLiteral("out")), 0.5, QStringLiteral("p%1.jpg").arg(i)));
    }
    jobs[3].source = dir.filePath(QStringLiteral("missing.jpg"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));

    TPrintFilePool pool;
    for (int i = 0; i < 6; ++i)
        pool.Add(10 + i, jobs[size_t(i)]);
    pool.Start();
    for (int i = 0; i < 6; ++i) {
        const QString* written = pool.Wait(10 + i);
        if (i == 3) {
            EXPECT_EQ(written, nullptr) << "not even a copy of a missing file";
            continue;
        }
        ASSERT_NE(written, nullptr) << i;
        EXPECT_EQ(*written, jobs[size_t(i)].target);
    }
    EXPECT_EQ(pool.Wait(99), nullptr) << "no such job";

    TPrintFileJob alone = jobs[0];
    alone.target = dir.filePath(QStringLiteral("alone.jpg"));
    ASSERT_TRUE(WritePrintFileJob(alone));
    EXPECT_EQ(Bytes(alone.target), Bytes(jobs[0].target));
}

} // namespace
} // namespace zv
