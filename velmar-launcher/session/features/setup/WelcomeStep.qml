// WelcomeStep: the first-run setup's first page ("welcome").
import QtQuick

SetupStep {
    title: "Welcome"
    blocks: [
        { y: 430, lines: ["A few things to set before you read: the language,",
                          "the time zone, a Wi Fi network, the shape of Home,",
                          "and where you are, for the weather."] },
        { y: 640, lines: ["Each page has Skip and Next. Everything here is also",
                          "in Settings, so nothing is decided for good."] }
    ]
}
