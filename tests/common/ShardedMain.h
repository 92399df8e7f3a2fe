#pragma once
// A test whose cases wait on a live board for seconds each is split into parts that
// ctest runs side by side: ctest gives each part QH_TEST_SHARD=i/n (qh_add_test's
// SHARDS), and the part runs every n-th case from the i-th on.
#include <QMetaMethod>
#include <QMetaObject>
#include <QStringList>
#include <QTest>

namespace qh::test {

// The arguments for QTest::qExec: as given, or with a shard the cases of this part
// appended; empty when the part has no case.
inline QStringList ShardArguments(const QMetaObject& test, int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QStringList shard = qEnvironmentVariable("QH_TEST_SHARD").split(QLatin1Char('/'));
    bool partOk = false, partsOk = false;
    const int part = shard.value(0).toInt(&partOk);
    const int parts = shard.value(1).toInt(&partsOk);
    // Cases or options named on the command line run as named.
    if (shard.size() != 2 || !partOk || !partsOk || parts < 1 || part < 0 || part >= parts || argc > 1)
        return args;
    int n = 0;
    bool any = false;
    for (int m = test.methodOffset(); m < test.methodCount(); ++m) {
        const QMetaMethod method = test.method(m);
        const QByteArray name = method.name();
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
            method.parameterCount() != 0 || name.endsWith("_data") || name == "initTestCase" ||
            name == "cleanupTestCase" || name == "init" || name == "cleanup")
            continue;
        if (n++ % parts != part) continue;
        args << QString::fromLatin1(name);
        any = true;
    }
    return any ? args : QStringList();
}

} // namespace qh::test

// QTEST_MAIN / QTEST_GUILESS_MAIN for a test split into parts; App is the application class.
#define QH_SHARDED_TEST_MAIN(TestObject, App)                                                                \
    int main(int argc, char* argv[]) {                                                                       \
        QTest::Internal::callInitMain<TestObject>();                                                         \
        App app(argc, argv);                                                                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        const QStringList args = qh::test::ShardArguments(*tc.metaObject(), argc, argv);                     \
        return args.isEmpty() ? 0 : QTest::qExec(&tc, args);                                                 \
    }
