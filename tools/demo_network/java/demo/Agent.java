package demo;

import java.lang.instrument.Instrumentation;

/** A do-nothing Java agent standing in for the authentication agent in the demo. */
public final class Agent {
    private Agent() {}

    public static void premain(String args, Instrumentation instrumentation) {
        System.out.println("demo agent: authentication API root " + args);
    }
}
