package demo;

/** A library jar so the demo's classpath has more than the client jar on it. */
public final class Library {
    private Library() {}

    public static String greeting() {
        return "Vellora demo library";
    }
}
