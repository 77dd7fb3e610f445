"use strict";
// The page's words in the languages we have, chosen by the browser's language. The program's own
// screens stay as the program writes them.
(() => {
  const texts = {
    // English is the page's own text (in index.html); here are the words scripts write, and the
    // names a language might lack.
    en: {
      howToStart: "How to start",
      screen: "The game's screen",
      keysTitle: "Keys",
      player: "Player", trail: "Trail", up: "Up", down: "Down", left: "Left", right: "Right",
      fast: "Fast", slow: "Slow",
      colours: { 9: "light blue", 12: "light red", 14: "yellow", 15: "white" },
      seatsTitle: "Seats",
      cycle: "Cycle", person: "Person", pad: "Pad", computer: "Computer",
      easy: "easy", normal: "normal", hard: "hard", random: "random",
      seed: "Computer players' seed",
      startSeats: "Start with these seats",
      onlineTitle: "Play online", roomServer: "Room server", roomName: "Room",
      hostRoom: "Host a room", joinRoom: "Join a room",
      roomLink: "Send this link: ", roomNeeded: "Name the room to join.",
      fullScreen: "Full screen", mute: "Mute", unmute: "Sound on", volume: "Volume",
      watch: "Watch", openRecording: "Watch a recording (or drop one on the page)",
      dropHere: "Drop a recording to watch it",
      replaying: "Replay", pause: "Pause", play: "Play", step: "Step", speed: "Speed",
      backToGame: "Back to the game", replayEnded: "Replay: the recording has ended",
      replayCut: "Replay: the recording was cut short here; the replay ends where it does",
      download: "Download",
      watchIt: "Watch it", dismiss: "Dismiss",
      playAgain: "Play again", downloadRecording: "Download the recording",
      exitCode: "The program ended with exit code {code}.",
      hidden: "This tab is hidden: the game runs slowly until you come back.",
      wasHidden: "The game ran slowly while the tab was hidden.",
      badRecording: "That file cannot be watched: ", tooLarge: "larger than 256 MB",
      gone: "the browser no longer has it",
      cycleControls: "Cycle {n}", numberPad: "Number pad",
      enter: "Enter", backspace: "Backspace",
    },
    pt: {
      tagline: "Dois a quatro jogadores partilham um teclado, cada um a guiar uma moto que deixa " +
        "um rasto de um píxel: quem entra num rasto ou bate na parede cai; ganha a última moto " +
        "em pé.",
      barTagline: "Dois a quatro jogadores num teclado: guie a sua moto, deixe um rasto, " +
        "resista mais que os outros.",
      quick: "Primeiro escreva o atraso (milissegundos por passo: 10 a 20 é bom) e Enter, " +
        "depois o número de jogadores. As teclas e os lugares estão mais abaixo.",
      howToStart: "Como começar",
      screen: "O ecrã do jogo",
      delayText: "A primeira pergunta é o atraso: quantos milissegundos dura cada passo do " +
        "jogo. Quanto maior o número, mais lento o jogo; 10 a 20 é um bom começo (0 corre " +
        "tão depressa quanto a máquina desenha). Escreva-o e carregue em Enter; depois responda ao " +
        "menu: 2, 3 ou 4 jogadores, ou 5 para sair.",
      keysTitle: "Teclas",
      player: "Jogador", trail: "Rasto", up: "Cima", down: "Baixo", left: "Esquerda",
      right: "Direita", fast: "Rápido", slow: "Lento",
      keysNote: "Uma moto não pode voltar para trás sobre o próprio rasto. Deixe o Caps Lock " +
        "desligado: ligado, as maiúsculas guiam o jogador 3. Qualquer tecla sai do ecrã do " +
        "resultado. Alt+Enter: ecrã inteiro.",
      colours: { 9: "azul-claro", 12: "vermelho-claro", 14: "amarelo", 15: "branco" },
      seatsTitle: "Lugares",
      cycle: "Moto", person: "Pessoa", pad: "Comando", computer: "Computador",
      easy: "fácil", normal: "normal", hard: "difícil", random: "ao acaso",
      seed: "Semente dos jogadores do computador",
      startSeats: "Começar com estes lugares",
      seatsHint: "O endereço passa a ter os lugares: envie-o para os partilhar.",
      onlineTitle: "Jogar em rede", roomServer: "Servidor de salas", roomName: "Sala",
      hostRoom: "Criar uma sala", joinRoom: "Entrar numa sala",
      roomHint: "Ao criar, fica na moto da primeira pessoa, com os jogadores do computador " +
        "escolhidos acima; a ligação a enviar aparece aqui.",
      roomLink: "Envie esta ligação: ", roomNeeded: "Diga o nome da sala onde entrar.",
      fullScreen: "Ecrã inteiro", mute: "Sem som", unmute: "Com som", volume: "Volume",
      watch: "Ver", openRecording: "Ver uma gravação (ou largue uma na página)",
      dropHere: "Largue uma gravação para a ver",
      replaying: "Repetição", pause: "Pausa", play: "Continuar", step: "Passo",
      speed: "Velocidade", backToGame: "Voltar ao jogo",
      replayEnded: "Repetição: a gravação terminou",
      replayCut: "Repetição: a gravação foi interrompida aqui; a repetição acaba onde ela " +
        "acaba",
      lastSession: "A gravação da sua última sessão foi guardada.", download: "Descarregar",
      watchIt: "Ver", dismiss: "Fechar",
      playAgain: "Jogar outra vez", downloadRecording: "Descarregar a gravação",
      exitCode: "O programa terminou com o código de saída {code}.",
      hidden: "Este separador está oculto: o jogo corre devagar até voltar.",
      wasHidden: "O jogo correu devagar enquanto o separador esteve oculto.",
      badRecording: "Esse ficheiro não se pode ver: ", tooLarge: "maior que 256 MB",
      gone: "o navegador já não a tem",
      cycleControls: "Moto {n}", numberPad: "Teclado numérico",
      enter: "Enter", backspace: "Apagar",
    },
  };
  const wanted = (navigator.languages && navigator.languages.length ? navigator.languages
    : [navigator.language || "en"]).map((l) => l.slice(0, 2).toLowerCase());
  const language = wanted.find((l) => texts[l]) || "en";
  const words = texts[language];

  // The word for `key`, with {name} parts filled in from `values`.
  const t = (key, values = {}) =>
    String(words[key] ?? texts.en[key] ?? key).replace(/\{(\w+)\}/g, (_, name) => values[name]);

  function Apply(root = document) {
    for (const element of root.querySelectorAll("[data-i18n]"))
      element.textContent = t(element.dataset.i18n);
    for (const element of root.querySelectorAll("[data-i18n-title]"))
      element.title = t(element.dataset.i18nTitle);
    for (const element of root.querySelectorAll("[data-i18n-aria]"))
      element.setAttribute("aria-label", t(element.dataset.i18nAria));
  }

  document.documentElement.lang = language;
  window.brimvoltText = { t, language, apply: Apply, colours: words.colours };
  if (language !== "en") Apply();
})();
