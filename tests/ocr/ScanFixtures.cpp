// Drawn scans (see ScanFixtures.h).
#include "ScanFixtures.h"

#include <QBuffer>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace scans {

QString TextOf(int languageNumber)
{
    switch (languageNumber) {
    case 2:
        return QStringLiteral(
            "Dear Mrs Walker, thank you for your letter of the third of March. We have checked your account and "
            "found that the payment for the last quarter arrived on time. The reminder you received was sent in "
            "error, and we apologise for the trouble it caused. Please keep this letter with your papers; you do "
            "not need to do anything else. If you have further questions, our office is open from Monday to "
            "Friday between nine and five.");
    case 3:
        return QStringLiteral(
            "Madame, nous avons bien reçu votre demande du douze février concernant le remboursement de vos frais "
            "de transport. Après vérification, le montant sera versé sur votre compte avant la fin du mois. Nous "
            "vous prions de conserver cette lettre, car elle fait office de décision. Pour toute question, notre "
            "bureau est ouvert du lundi au vendredi, de neuf heures à dix-sept heures. Veuillez agréer nos "
            "salutations distinguées.");
    case 4:
        return QStringLiteral(
            "Estimada señora, hemos recibido su solicitud del quince de enero sobre la renovación de su tarjeta de "
            "transporte. Después de revisar los documentos, le confirmamos que la nueva tarjeta llegará a su "
            "domicilio en dos semanas. Por favor, guarde esta carta junto con sus papeles. Si tiene más preguntas, "
            "nuestra oficina está abierta de lunes a viernes, desde las nueve hasta las cinco. Atentamente.");
    case 5:
        return QStringLiteral(
            "Gentile signora, abbiamo ricevuto la sua richiesta del venti aprile riguardo al rimborso delle spese "
            "mediche. Dopo una verifica, la somma sarà versata sul suo conto entro la fine del mese. La preghiamo "
            "di conservare questa lettera insieme ai suoi documenti. Per ulteriori domande, il nostro ufficio è "
            "aperto dal lunedì al venerdì, dalle nove alle diciassette. Cordiali saluti.");
    default:
        return QStringLiteral(
            "Sehr geehrte Frau Müller, vielen Dank für Ihr Schreiben vom dritten März. Wir haben Ihr Konto geprüft "
            "und festgestellt, dass die Zahlung für das letzte Quartal pünktlich eingegangen ist. Die Mahnung, die "
            "Sie erhalten haben, wurde irrtümlich verschickt; wir bitten um Entschuldigung. Bewahren Sie dieses "
            "Schreiben bitte bei Ihren Unterlagen auf. Bei weiteren Fragen erreichen Sie unser Büro von Montag bis "
            "Freitag zwischen neun und siebzehn Uhr.");
    }
}

namespace {

// A 3 x 3 box blur of a greyscale picture: the softness of a slightly wrong focus.
QImage Blurred(const QImage &in)
{
    QImage out = in;
    const int w = in.width(), h = in.height();
    for (int y = 1; y < h - 1; ++y) {
        uchar *o = out.scanLine(y);
        for (int x = 1; x < w - 1; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const uchar *row = in.constScanLine(y + dy);
                sum += row[x - 1] + row[x] + row[x + 1];
            }
            o[x] = static_cast<uchar>(sum / 9);
        }
    }
    return out;
}

} // namespace

QImage Page(const QString &text, const Look &look)
{
    const double margin = 0.5 * look.dpi;
    const double width = look.widthInches * look.dpi;
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(static_cast<int>(look.pointSize / 72.0 * look.dpi));
    QImage probe(10, 10, QImage::Format_Grayscale8);
    QRectF bounds;
    {
        QPainter painter(&probe);
        painter.setFont(font);
        bounds = painter.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text);
    }
    QImage page(static_cast<int>(width + 2 * margin), static_cast<int>(bounds.height() + 2 * margin),
        QImage::Format_Grayscale8);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        if (look.skewDegrees != 0) {
            painter.translate(page.width() / 2.0, page.height() / 2.0);
            painter.rotate(look.skewDegrees);
            painter.translate(-page.width() / 2.0, -page.height() / 2.0);
        }
        painter.drawText(QRectF(margin, margin, width, bounds.height() + 10), Qt::TextWordWrap, text);
    }
    if (look.blurred)
        page = Blurred(page);
    if (look.speckled) {
        QRandomGenerator random(33);
        const int dots = page.width() * page.height() / 4000;
        for (int i = 0; i < dots; ++i) {
            const int x = random.bounded(page.width() - 2), y = random.bounded(page.height() - 2);
            const int size = 1 + random.bounded(2);
            for (int dy = 0; dy < size; ++dy)
                for (int dx = 0; dx < size; ++dx)
                    page.scanLine(y + dy)[x + dx] = static_cast<uchar>(random.bounded(80));
        }
    }
    if (look.quarterTurns % 4 != 0)
        page = page.transformed(QTransform().rotate(90.0 * (look.quarterTurns % 4)));
    const int dotsPerMetre = static_cast<int>(look.dpi / 0.0254 + 0.5);
    page.setDotsPerMeterX(dotsPerMetre);
    page.setDotsPerMeterY(dotsPerMetre);
    return page;
}

std::string Encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

double WordRecall(const QString &reference, const QString &recognised)
{
    static const QRegularExpression separators(QStringLiteral(R"([^\p{L}\p{N}]+)"));
    auto words = [](const QString &text) {
        QStringList list = text.toLower().split(separators, Qt::SkipEmptyParts);
        return list;
    };
    QHash<QString, int> found;
    for (const QString &word : words(recognised))
        ++found[word];
    const QStringList expected = words(reference);
    int hits = 0;
    for (const QString &word : expected) {
        if (found.value(word) > 0) {
            --found[word];
            ++hits;
        }
    }
    return expected.isEmpty() ? 0 : double(hits) / expected.size();
}

} // namespace scans
