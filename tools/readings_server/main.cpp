/*
 * Starts a local readings server from the command line and keeps it running until the process is
 * killed. The "--tls" pair is taken out of the arguments by hand, and the rest goes through
 * QCommandLineParser into a ReadingsServer::Options. Defaults come from a default-built Options,
 * except for the port, the picture padding, the update piece delay and the latency. Bad arguments
 * end the program with code 2, and a failure to build or start the server ends it with code 1.
 * Otherwise it prints the base address and any replaced meters, then runs the event loop.
 */
#include "tools/readings_server/ReadingsServer.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdlib>
#include <stdexcept>

// readings_server [options]: a readings server on 127.0.0.1 with made-up readings, for trying the client out and
// for the benchmarks. Runs until it is killed.
int main(int argc, char** argv) {
    // Pictures are drawn with shapes only, so no platform plugin and no GUI application object are needed.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    // "--tls CERT KEY" takes two values, which the parser cannot: they are taken out before it reads the rest.
    QStringList arguments = app.arguments();
    QString certificateFile, keyFile;
    // indexOf gives -1 when the option is absent, and index 0 is the program's own name, so only a
    // real option passes. Only the first "--tls" is taken out.
    if (const qsizetype tls = arguments.indexOf(QStringLiteral("--tls")); tls > 0) {
        // Both values must follow the option. For example, with the arguments "rs --tls a.pem" the
        // size is 3 and tls is 1, so 1 + 2 >= 3 and the program stops with code 2.
        if (tls + 2 >= arguments.size()) {
            err << "readings server: --tls needs a certificate file and its key file\n";
            err.flush();
            return 2;
        }
        certificateFile = arguments[tls + 1];
        keyFile = arguments[tls + 2];
        // The option and both of its values are removed, so that the parser never meets two loose
        // values it does not know.
        arguments.remove(tls, 3);
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local readings server on 127.0.0.1.\n"
                       "  --tls CERT KEY  Speak TLS with this certificate (PEM, its chain after it) and key."));
    parser.addHelpOption();
    // Every numeric option takes a value named N, and its default is held as text, so an option
    // that is not given reads back as that number.
    const auto number = [](const char* name, const char* description, int value) {
        return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(description), QStringLiteral("N"),
                                  QString::number(value));
    };
    const vornic::ReadingsServer::Options defaults;
    const QCommandLineOption port = number("port", "Port to listen on; 0 takes a free one.", 8080);
    const QCommandLineOption scanners = number("scanners", "Number of scanners.", defaults.scanners);
    const QCommandLineOption days = number("days", "Days of readings up to today.", defaults.days);
    const QCommandLineOption firstScanner =
        number("first-scanner", "Modem id of the first scanner.", defaults.firstScanner);
    const QCommandLineOption pictureBytes =
        number("picture-bytes", "Pad every picture to about N bytes; 0 leaves them as they are.", 0);
    // The seed goes through int here and through integer() below, which refuses negatives, so only
    // seeds from 0 up to the int maximum can be given.
    const QCommandLineOption seed = number("seed", "Seed of the made-up readings.", int(defaults.seed));
    const QCommandLineOption encoding(QStringLiteral("encoding"),
                                      QStringLiteral("Encoding of the readings answer: utf-8 or windows-1251."),
                                      QStringLiteral("NAME"), defaults.encoding);
    const QCommandLineOption updateFolder(QStringLiteral("update-folder"),
                                          QStringLiteral("Folder served under Software_Update/."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption updatePieceDelay =
        number("update-piece-delay", "Send update files in 64 KB pieces N ms apart; 0 sends them at once.", 0);
    const QCommandLineOption latency =
        number("latency-ms", "Hold every answer N ms before its first byte, as a distant server does.", 0);
    parser.addOptions(
        {port, scanners, days, firstScanner, encoding, pictureBytes, seed, updateFolder, updatePieceDelay, latency});
    // process() handles "--help" itself and ends the program, and it does the same on an unknown
    // option.
    parser.process(arguments);

    // The value is read as a whole number that is not negative. Any other value ends the process
    // with code 2 at once, through std::exit rather than a return from main.
    const auto integer = [&](const QCommandLineOption& option) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < 0) {
            err << "readings server: --" << option.names().constFirst() << " needs a whole number\n";
            err.flush();
            std::exit(2);
        }
        return value;
    };

    vornic::ReadingsServer::Options options;
    options.scanners = integer(scanners);
    options.days = integer(days);
    options.firstScanner = integer(firstScanner);
    options.pictureBytes = integer(pictureBytes);
    options.seed = quint32(integer(seed));
    options.encoding = parser.value(encoding);
    options.updateFolder = parser.value(updateFolder);
    options.updatePieceDelayMs = integer(updatePieceDelay);
    options.latencyMs = integer(latency);
    options.certificateFile = certificateFile;
    options.keyFile = keyFile;

    try {
        vornic::ReadingsServer server(options);
        // The port is checked here rather than with the others, inside the try, so a port the
        // server cannot take is reported with code 1.
        server.start(integer(port));
        out << "readings server: " << server.baseAddress() << Qt::endl;
        // QMap walks its keys in ascending order, so the replaced meters are printed by scanner
        // number.
        const QMap<int, vornic::ReadingsServer::ReplacedMeter> replaced = server.replacedMeters();
        for (auto meter = replaced.cbegin(); meter != replaced.cend(); ++meter)
            out << "readings server: the meter of scanner " << meter.key() << " was replaced; reading "
                << meter->firstReadingId << " is the new meter's first, the old one showed " << meter->lastOfOld
                << " last" << Qt::endl;
        // The server lives in this scope, so it keeps serving for as long as the event loop runs.
        return app.exec();
    } catch (const std::exception& failure) {
        err << "readings server: " << failure.what() << Qt::endl;
        return 1;
    }
}
