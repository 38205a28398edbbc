#include "common/memory_secret_store.h"
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "connection/ssh_asking.h"

#include <QTest>

// The SSH questions as the user sees them: one box for a host key with its
// three answers, secrets from the store before anyone is asked.
class TestSshAsking : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void hostKeyAnswers_data() {
    QTest::addColumn<Dialogs::Answer>("clicked");
    QTest::addColumn<SshQuestions::HostKeyAnswer>("answer");
    QTest::newRow("yes: remember") << Dialogs::Answer::Yes << SshQuestions::HostKeyAnswer::Remember;
    QTest::newRow("no: this time") << Dialogs::Answer::No << SshQuestions::HostKeyAnswer::ThisTime;
    QTest::newRow("cancel: refuse") << Dialogs::Answer::Cancel << SshQuestions::HostKeyAnswer::Refuse;
  }
  void hostKeyAnswers() {
    QFETCH(Dialogs::Answer, clicked);
    QFETCH(SshQuestions::HostKeyAnswer, answer);
    ScriptedDialogs dialogs;
    MemorySecretStore store;
    SshAsking asking(dialogs, store);
    dialogs.answerNext(clicked);
    const SshQuestions::HostKey key{.host = QStringLiteral("shell.example.org"),
                                    .port = 2222,
                                    .keyType = QStringLiteral("ssh-ed25519"),
                                    .fingerprint = QStringLiteral("SHA256:abc")};
    QCOMPARE(asking.hostKey(key), answer);
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.records()[0].buttons, Dialogs::Buttons::YesNoCancel);
    QVERIFY(dialogs.records()[0].text.contains(QStringLiteral("SHA256:abc")));
    QVERIFY(dialogs.records()[0].text.contains(QStringLiteral("shell.example.org (ポート 2222)")));
  }

  // A stored secret is used without asking; a missing one is asked for and
  // kept only when the box is ticked; a refused one is forgotten. Without a
  // store the box is offered off, so nobody is told afterwards that it failed.
  void secrets_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("keptAfter");
    QTest::addColumn<bool>("storeUp");
    QTest::newRow("from the store") << true << false << false << true << true;
    QTest::newRow("asked, kept") << false << true << true << true << true;
    QTest::newRow("asked, not kept") << false << false << true << false << true;
    QTest::newRow("no store, the box off") << false << true << true << false << false;
  }
  void secrets() {
    QFETCH(bool, stored);
    QFETCH(bool, keep);
    QFETCH(bool, asked);
    QFETCH(bool, keptAfter);
    QFETCH(bool, storeUp);
    ScriptedDialogs dialogs;
    MemorySecretStore store;
    SshAsking asking(dialogs, store);
    const SshQuestions::Secret secret{.kind = SshQuestions::SecretKind::Password,
                                      .about = QStringLiteral("taro@shell.example.org:22"),
                                      .key = QStringLiteral("ssh/taro@shell.example.org:22")};
    if (stored) store.write(secret.key, QStringLiteral("hiraite"));
    store.setAvailable(storeUp);
    dialogs.typeNextSecret(Dialogs::SecretAnswer{QStringLiteral("hiraite"), keep});
    QCOMPARE(asking.secret(secret), std::optional<QString>(QStringLiteral("hiraite")));
    QCOMPARE(dialogs.count(), asked ? 1 : 0);
    if (asked)
      QCOMPARE(dialogs.records().first().keep,
               storeUp ? Dialogs::SecretRequest::Keep::Offered : Dialogs::SecretRequest::Keep::NoStore);
    QCOMPARE(store.secrets().contains(secret.key), keptAfter);
    asking.refused(secret);
    QVERIFY(!store.secrets().contains(secret.key));
  }

  // The user cancelling is no secret at all.
  void cancelled() {
    ScriptedDialogs dialogs;
    MemorySecretStore store;
    SshAsking asking(dialogs, store);
    dialogs.typeNextSecret(std::nullopt);
    QCOMPARE(asking.secret({.kind = SshQuestions::SecretKind::Passphrase,
                            .about = QStringLiteral("/home/taro/.ssh/id_ed25519"),
                            .key = QStringLiteral("ssh/passphrase:/home/taro/.ssh/id_ed25519")}),
             std::nullopt);
    QVERIFY(store.secrets().isEmpty());
  }
};

QUORRIN_TEST(TestSshAsking);
#include "tst_ssh_asking.moc"
