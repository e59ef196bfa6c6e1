// Orvell Installer: the desktop program that opens the installer script it
// carries in its own bundle in Terminal, and nothing more. It does no
// installing itself; it ends with 0 once `open` has handed the script over,
// and with 1 after one alert when that could not be done.
//
// The same source builds on macOS (the shipped program) and with GNUstep on
// Linux (where its tests run). The platforms differ in how a task is
// started; that difference stays in start_task().

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include <stdlib.h>

// Set once during the run and kept until the program ends: `open` goes on
// after we leave (it may still be handing the script to Terminal), and the
// script outlives both.
static NSURL *script;
static NSTask *terminal;

static NSString *const kScriptName = @"Open Orvell Installer.command";
static NSString *const kOpen = @"/usr/bin/open";

// Starts `terminal`; nil when it runs, otherwise why it could not be started.
static NSError *start_task(void) {
    NSURL *open = [NSURL fileURLWithPath:kOpen];
#if defined(__APPLE__)
    [terminal setExecutableURL:open];
    NSError *error = nil;
    if (![terminal launchAndReturnError:&error]) {
        return error != nil ? error
                            : [NSError errorWithDomain:NSCocoaErrorDomain
                                                  code:NSExecutableNotLoadableError
                                              userInfo:[NSDictionary dictionary]];
    }
    return nil;
#else
    // GNUstep base has neither setExecutableURL: nor launchAndReturnError:;
    // its launch raises when the path is missing or cannot be run.
    [terminal setLaunchPath:[open path]];
    @try {
        [terminal launch];
    } @catch (NSException *e) {
        return [NSError errorWithDomain:NSCocoaErrorDomain
                                   code:NSExecutableNotLoadableError
                               userInfo:[NSDictionary dictionaryWithObject:[e reason]
                                                                    forKey:NSLocalizedDescriptionKey]];
    }
    return nil;
#endif
}

// Hands the script to `open` for Terminal and waits for `open` alone (not
// for Terminal or the script); nil when `open` ended with status 0.
static NSError *open_in_terminal(NSURL *resources) {
    script = [[resources URLByAppendingPathComponent:kScriptName] retain];
    terminal = [[NSTask alloc] init];
    // The path goes over as one argument, spaces and all: `open` takes
    // it as a document for the application named Terminal.
    [terminal setArguments:[NSArray arrayWithObjects:@"-a", @"Terminal", [script path], nil]];
    NSError *error = start_task();
    if (error != nil) return error;
    [terminal waitUntilExit];
    if ([terminal terminationStatus] != 0) {
        return [NSError errorWithDomain:NSCocoaErrorDomain
                                   code:NSExecutableNotLoadableError
                               userInfo:[NSDictionary dictionary]];
    }
    return nil;
}

// Every cause ends here alike: the user learns that nothing happened, not why.
static void give_up(void) __attribute__((noreturn));
static void give_up(void) {
    // GNUstep draws nothing before the application object exists; on macOS
    // this only makes sure of what the alert would make itself.
    [NSApplication sharedApplication];
    NSAlert *alert = [[NSAlert alloc] init];
    [alert setMessageText:@"Could not open Orvell Installer"];
    [alert setInformativeText:@"Open Terminal and try again. Your device has not been changed."];
    [alert addButtonWithTitle:@"OK"];
    [alert runModal];
    exit(1);
}

// Arguments are ignored: Finder and `open` start us with their own.
int main(void) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];

    // The script is found through our own bundle, never the working folder.
    // A bundle without a resource folder has no script to open: without this
    // check `open` would be handed a path to nothing (or no path at all), so
    // it is a failure like any other.
    NSURL *resources = [[NSBundle mainBundle] resourceURL];
    BOOL folder = NO;
    if (resources == nil ||
        ![[NSFileManager defaultManager] fileExistsAtPath:[resources path] isDirectory:&folder] ||
        !folder) {
        give_up();
    }
    if (open_in_terminal(resources) != nil) give_up();

    [pool release];
    return 0;
}
