package demo;

import java.awt.BorderLayout;
import java.awt.Color;
import java.awt.Font;
import java.awt.GraphicsEnvironment;
import java.nio.file.Paths;
import javax.swing.BorderFactory;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JScrollPane;
import javax.swing.JTextArea;
import javax.swing.SwingUtilities;
import javax.swing.WindowConstants;

/**
 * The demo network's stand-in for the game: prints its arguments and the
 * server it was asked to join (quick play's --quickPlayMultiplayer host:port,
 * or the older --server and --port) or that it opened the menu, then opens a
 * window titled with the player's name and the assembly (the last folder of
 * --gameDir) that lists them, and exits when the window is closed. Without a
 * display it only prints.
 */
public final class Game {
    private Game() {}

    private static String option(String[] args, String name, String fallback) {
        for (int i = 0; i + 1 < args.length; i++) {
            if (args[i].equals(name)) return args[i + 1];
        }
        return fallback;
    }

    // The arguments as they may be shown: the session token is not.
    private static String[] shown(String[] args) {
        String[] out = args.clone();
        for (int i = 0; i + 1 < out.length; i++) {
            if (out[i].equals("--accessToken")) out[i + 1] = "<hidden>";
        }
        return out;
    }

    // What the real game would do first: join a server or show the menu.
    private static String destination(String[] args) {
        String quickPlay = option(args, "--quickPlayMultiplayer", null);
        if (quickPlay != null) return "joining server " + quickPlay + " (quick play)";
        String server = option(args, "--server", null);
        if (server != null) return "joining server " + server + ":" + option(args, "--port", "25565") + " (--server)";
        return "opened the menu";
    }

    public static void main(String[] args) {
        String[] visible = shown(args);
        System.out.println("Vellora demo game started with " + args.length + " arguments");
        for (String a : visible) System.out.println("arg: " + a);
        String player = option(args, "--username", "player");
        String gameDir = option(args, "--gameDir", ".");
        String assembly = Paths.get(gameDir).getFileName() == null ? "assembly" : Paths.get(gameDir).getFileName().toString();
        String title = player + " — " + assembly;
        String destination = destination(args);
        System.out.println(destination);
        System.out.println("window title: " + title);
        System.out.flush();
        if (GraphicsEnvironment.isHeadless() || System.getenv("VELLORA_DEMO_GAME_HEADLESS") != null) return;
        SwingUtilities.invokeLater(() -> {
            JFrame frame = new JFrame(title);
            frame.setDefaultCloseOperation(WindowConstants.EXIT_ON_CLOSE);
            JLabel heading = new JLabel("  " + title);
            heading.setFont(heading.getFont().deriveFont(Font.BOLD, 22f));
            heading.setForeground(new Color(0xE9, 0xD5, 0xFF));
            heading.setBorder(BorderFactory.createEmptyBorder(16, 8, 16, 8));
            JTextArea text = new JTextArea(destination + "\n\n" + String.join("\n", visible));
            text.setEditable(false);
            text.setBackground(new Color(0x1A, 0x12, 0x2E));
            text.setForeground(new Color(0xD8, 0xCC, 0xF0));
            frame.getContentPane().setBackground(new Color(0x12, 0x0B, 0x22));
            frame.getContentPane().add(heading, BorderLayout.NORTH);
            frame.getContentPane().add(new JScrollPane(text), BorderLayout.CENTER);
            frame.setSize(854, 480);
            frame.setLocationRelativeTo(null);
            frame.setVisible(true);
        });
    }
}
